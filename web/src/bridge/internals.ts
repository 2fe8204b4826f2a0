// Which transport the page has, decided once at load from the object the host injects before
// any page script runs. Without one the page answers itself from the demo backend.
import { readSession } from "../lib/safeStorage";
import { TOKEN_KEY } from "./access";

export type Envelope = { ok: true; value: unknown } | { ok: false; error: string };

export interface Internals {
  transport: "webkit" | "http";
  label?: string;
  // desktop host only: the command bridge and its event registry
  invoke?: (cmd: string, args: object) => Promise<Envelope>;
  listen?: (event: string, handler: (payload: unknown) => void) => number;
  unlisten?: (id: number) => void;
}

declare global {
  interface Window { __BREVOLIN_INTERNALS__?: Internals }
}

export type Transport = "webkit" | "http" | "demo";

export interface Capabilities {
  transport: Transport;
  inShell: boolean;
  demo: boolean;
  realDrag: boolean; // the window moves when the title bar is dragged
  shellScale: boolean; // scale factor and its changes come from the host
  webviewZoom: boolean; // zoom shrinks the inner width, as a web view's zoom does
  transparentBody: boolean; // a native background shows through the page
  framed: boolean;
}

function detect(): { internals: Internals | null; token: string | null; fromAddress: string | null; transport: Transport } {
  const w = typeof window === "undefined" ? undefined : window;
  const injected = w?.__BREVOLIN_INTERNALS__;
  const internals = injected && typeof injected === "object" ? injected : null;
  let fromAddress: string | null = null;
  if (w) {
    const m = /(?:^#|&)token=([^&]+)/.exec(w.location.hash);
    if (m) {
      fromAddress = decodeURIComponent(m[1]);
      // The token stays out of the address bar, history and bookmarks.
      w.history.replaceState(w.history.state, "", w.location.pathname + w.location.search);
    }
  }
  const token = fromAddress ?? (w ? readSession(TOKEN_KEY) : null);
  if (internals?.transport === "webkit" && typeof internals.invoke === "function") {
    return { internals, token: null, fromAddress: null, transport: "webkit" };
  }
  if (internals?.transport === "http" || (!internals && token)) return { internals, token, fromAddress, transport: "http" };
  return { internals: null, token: null, fromAddress: null, transport: "demo" };
}

const found = detect();

export const internals = found.internals;
// The key the address carried (the web host's transport); access.ts keeps the one in use.
export const addressKey = found.fromAddress;

function isFramed(): boolean {
  try {
    return typeof window !== "undefined" && window.self !== window.top;
  } catch {
    return true;
  }
}

export const caps: Capabilities = {
  transport: found.transport,
  inShell: found.transport !== "demo",
  demo: found.transport === "demo",
  realDrag: found.transport === "webkit",
  shellScale: found.transport === "webkit",
  webviewZoom: found.transport === "webkit",
  transparentBody: found.transport === "webkit",
  framed: isFramed(),
};

export const inShell = caps.inShell;
