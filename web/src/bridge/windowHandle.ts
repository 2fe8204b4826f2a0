// The current window and web view: drag, scale factor and zoom, per transport.
import { caps, internals } from "./internals";

export async function startDragging(): Promise<void> {
  if (!caps.realDrag || !internals?.invoke) return;
  await internals.invoke("plugin:window|start_dragging", {}).catch(() => undefined);
}

export async function scaleFactor(): Promise<number> {
  if (caps.shellScale && internals?.invoke) {
    const env = await internals.invoke("plugin:window|scale_factor", {}).catch(() => null);
    if (env && env.ok && typeof env.value === "number" && env.value > 0) return env.value;
  }
  return window.devicePixelRatio || 1;
}

export function onScaleChanged(handler: () => void): () => void {
  const host = internals;
  if (caps.shellScale && host?.listen) {
    const id = host.listen("scale-changed", () => handler());
    return () => host.unlisten?.(id);
  }
  let mq: MediaQueryList | null = null;
  let stopped = false;
  const arm = () => {
    if (stopped) return;
    mq = window.matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
    mq.addEventListener("change", fire, { once: true });
  };
  const fire = () => {
    handler();
    arm();
  };
  arm();
  return () => {
    stopped = true;
    mq?.removeEventListener("change", fire);
  };
}

export function setWebviewZoom(factor: number): void {
  void internals?.invoke?.("plugin:webview|set_webview_zoom", { value: factor }).catch(() => undefined);
}

export function setCssZoom(factor: number): void {
  document.documentElement.style.setProperty("zoom", String(factor));
}
