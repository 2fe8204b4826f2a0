// The web host's transport: commands as POSTs carrying the token, events as one SSE stream per
// page, closed while the page is hidden (the host counts a surface as shown while it is open).
// Once the host refuses the key nothing more is sent: no command, no new stream. The stream also
// tells whether the program is running (link.ts).
import { pageNow } from "../lib/pageClock";
import { SseParser } from "./sse";
import { bridgeKey, endSession } from "./access";
import { linkState, retryDelay, setLink, setNextTry, setRetry, streamOpened } from "./link";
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
// Connection attempts in a row that gave no stream, or one that ended at once.
let failures = 0;
const HEALTHY_MS = 1000;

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

// While the program is away the stream is wanted without listeners too: the page that said so
// has none, and it is the stream that finds the program again.
function wanted(): boolean {
  return listenerCount() > 0 || linkState() === "down";
}

async function openStream(): Promise<void> {
  const key = bridgeKey();
  if (controller || !wanted() || document.hidden || key === null) return;
  if (retryTimer) { clearTimeout(retryTimer); retryTimer = null; }
  setNextTry(null);
  const ctl = new AbortController();
  controller = ctl;
  let reached = false;
  let openedAt: number | null = null;
  let served = false;
  try {
    const res = await fetch(`/api/events?surface=${encodeURIComponent(surface)}`, {
      headers: { "X-Brevolin-Token": key, Accept: "text/event-stream" },
      signal: ctl.signal,
    });
    reached = true;
    setLink("up");
    if (res.status === 401) endSession();
    if (!res.ok || !res.body) throw new Error(String(res.status));
    openedAt = pageNow();
    streamOpened();
    const reader = res.body.pipeThrough(new TextDecoderStream()).getReader();
    const parser = new SseParser();
    for (;;) {
      const { value, done } = await reader.read();
      if (done) break;
      for (const ev of parser.push(value)) {
        served = true;
        dispatch(ev.event, ev.data);
      }
    }
  } catch {
    // aborted on purpose, refused, or the host went away: the retry below decides
  }
  if (controller !== ctl) return;
  controller = null;
  if (ctl.signal.aborted) return;
  // A stream that brought events or stayed open a while is tried again at once when it ends; one
  // that ends as it opens counts as a failure, so a host that keeps closing it is not asked in a
  // tight loop. A connection that reached nothing means the program is not running (on loopback
  // a refusal is immediate).
  const healthy = served || (openedAt !== null && pageNow() - openedAt >= HEALTHY_MS);
  failures = healthy ? 0 : failures + 1;
  if (!reached) setLink("down");
  scheduleRetry(retryDelay(failures));
}

function scheduleRetry(delay: number): void {
  if (retryTimer || bridgeKey() === null) return;
  setNextTry(pageNow() + delay);
  retryTimer = setTimeout(() => {
    retryTimer = null;
    void openStream();
  }, delay);
}

function closeStream(): void {
  if (retryTimer) { clearTimeout(retryTimer); retryTimer = null; }
  setNextTry(null);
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
  setRetry(() => void openStream());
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
    if (!wanted()) closeStream();
  };
}
