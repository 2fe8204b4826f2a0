// The web host's transport: commands as POSTs carrying the token, events as one SSE stream per
// page, closed while the page is hidden (the host counts a surface as shown while it is open).
// Once the host refuses the key nothing more is sent: no command, no new stream.
import { SseParser } from "./sse";
import { bridgeKey, endSession } from "./access";
import type { Envelope } from "./internals";

const SESSION_ENDED = "This page's session with Brevolin has ended. Open it again from Brevolin.";

function post(cmd: string, key: string, args: object): Promise<Response> {
  return fetch(`/api/invoke/${encodeURIComponent(cmd)}`, {
    method: "POST",
    headers: { "Content-Type": "application/json", "X-Brevolin-Token": key },
    body: JSON.stringify(args ?? {}),
  });
}

// Whether the host accepts a key another tab offered.
export async function keyAccepted(key: string): Promise<boolean> {
  const res = await post("theme", key, {});
  return res.ok;
}

export async function httpInvoke(cmd: string, args: object): Promise<unknown> {
  const key = bridgeKey();
  if (key === null) throw new Error(SESSION_ENDED);
  let res: Response;
  try {
    res = await post(cmd, key, args);
  } catch {
    throw new Error("Brevolin isn't answering. Is it still running?");
  }
  if (res.status === 401) {
    endSession();
    throw new Error(SESSION_ENDED);
  }
  let env: Envelope;
  try {
    env = (await res.json()) as Envelope;
  } catch {
    throw new Error(`Brevolin answered with status ${res.status}.`);
  }
  if (env && env.ok === true) return env.value;
  throw new Error(env && env.ok === false && typeof env.error === "string" ? env.error : `Brevolin answered with status ${res.status}.`);
}

type Handler = (payload: unknown) => void;
const handlers = new Map<string, Set<Handler>>();
let controller: AbortController | null = null;
let retryTimer: ReturnType<typeof setTimeout> | null = null;
let surface = "window";
let visibilityHooked = false;

function listenerCount(): number {
  let n = 0;
  for (const s of handlers.values()) n += s.size;
  return n;
}

function dispatch(event: string, data: string): void {
  const set = handlers.get(event);
  if (!set || set.size === 0) return;
  let payload: unknown;
  try {
    payload = JSON.parse(data);
  } catch {
    return;
  }
  for (const h of [...set]) h(payload);
}

async function openStream(): Promise<void> {
  const key = bridgeKey();
  if (controller || listenerCount() === 0 || document.hidden || key === null) return;
  const ctl = new AbortController();
  controller = ctl;
  try {
    const res = await fetch(`/api/events?surface=${encodeURIComponent(surface)}`, {
      headers: { "X-Brevolin-Token": key, Accept: "text/event-stream" },
      signal: ctl.signal,
    });
    if (res.status === 401) endSession();
    if (!res.ok || !res.body) throw new Error(String(res.status));
    const reader = res.body.pipeThrough(new TextDecoderStream()).getReader();
    const parser = new SseParser();
    for (;;) {
      const { value, done } = await reader.read();
      if (done) break;
      for (const ev of parser.push(value)) dispatch(ev.event, ev.data);
    }
  } catch {
    // aborted on purpose, or the host went away: the retry below decides
  }
  if (controller === ctl) {
    controller = null;
    if (!ctl.signal.aborted) scheduleRetry();
  }
}

function scheduleRetry(): void {
  if (retryTimer || bridgeKey() === null) return;
  retryTimer = setTimeout(() => {
    retryTimer = null;
    void openStream();
  }, 2000);
}

function closeStream(): void {
  if (retryTimer) { clearTimeout(retryTimer); retryTimer = null; }
  const ctl = controller;
  controller = null;
  ctl?.abort();
}

function hookVisibility(): void {
  if (visibilityHooked) return;
  visibilityHooked = true;
  document.addEventListener("visibilitychange", () => {
    if (document.hidden) closeStream();
    else void openStream();
  });
}

export function setEventSurface(s: string): void {
  surface = s === "popover" ? "popover" : "window";
}

export function httpListen(event: string, handler: Handler): () => void {
  hookVisibility();
  let set = handlers.get(event);
  if (!set) handlers.set(event, (set = new Set()));
  set.add(handler);
  void openStream();
  return () => {
    set!.delete(handler);
    if (listenerCount() === 0) closeStream();
  };
}
