// The web host lets a tab in by its key: the one in the address the program opened (kept in the
// tab's session storage), or one handed over by another tab of this browser that holds a key
// the program still accepts. Without one, or once the program refuses it, the page stops asking
// the program and says how to open Brevolin again.
//
// The handover runs over a BroadcastChannel, which only pages of the program's own origin (its
// own embedded page) can join, so the key never appears in an address, a title or the output.
import { readSession, removeSession, writeSession } from "../lib/safeStorage";
import { retryNow } from "./link";

export type Access =
  | "ready" // a key the program accepted or has not refused yet
  | "asking" // no key yet: other tabs are being asked, briefly
  | "missing" // no tab answered with a key
  | "ended"; // the program refused this tab's key

export const TOKEN_KEY = "brevolin.token";
const CHANNEL = "brevolin.key";
// How long a tab without a key waits for the others before it says so; keys arriving later
// are still taken.
const ASK_MS = 600;

type Message = { type: "ask" } | { type: "key"; key: string };

// What checks a key offered by another tab (the program's answer to one cheap command).
export type KeyCheck = (key: string) => Promise<boolean>;

let key: string | null = null;
let refused: string | null = null;
let state: Access = "ready";
let channel: BroadcastChannel | null = null;
let check: KeyCheck = async () => true;
let askTimer: ReturnType<typeof setTimeout> | null = null;
const tried = new Set<string>();
const subscribers = new Set<() => void>();

function set(next: Access): void {
  if (state === next) return;
  state = next;
  for (const fn of [...subscribers]) fn();
}

export function accessState(): Access {
  return state;
}

export function subscribeAccess(fn: () => void): () => void {
  subscribers.add(fn);
  return () => subscribers.delete(fn);
}

// The key requests carry; none unless the tab is let in.
export function bridgeKey(): string | null {
  return state === "ready" ? key : null;
}

async function offered(candidate: string): Promise<void> {
  // A tab that still holds a key hears of another when the program started again and a new tab
  // of it opened: if the program was away, it looks again now (and learns its key is refused).
  if (state === "ready") {
    if (candidate !== key) retryNow();
    return;
  }
  if (tried.has(candidate)) return;
  tried.add(candidate);
  const good = await check(candidate).catch(() => false);
  if (!good || accessState() === "ready") return;
  key = candidate;
  writeSession(TOKEN_KEY, candidate);
  if (askTimer) {
    clearTimeout(askTimer);
    askTimer = null;
  }
  set("ready");
}

function onMessage(data: unknown): void {
  const m = data as Message | null;
  if (!m || typeof m !== "object") return;
  if (m.type === "ask" && state === "ready" && key) channel?.postMessage({ type: "key", key } satisfies Message);
  else if (m.type === "key" && typeof m.key === "string" && m.key !== "") void offered(m.key);
}

// Asks the other tabs for a key. Resolves when they had their time: the state is then "ready",
// "missing" (or still "ended") when none answered with a key the program accepts.
export function askOtherTabs(): Promise<void> {
  if (state === "ready") return Promise.resolve();
  if (!channel) {
    if (state === "asking") set("missing");
    return Promise.resolve();
  }
  tried.clear();
  if (refused) tried.add(refused);
  if (askTimer) clearTimeout(askTimer);
  const done = new Promise<void>((resolve) => {
    askTimer = setTimeout(() => {
      askTimer = null;
      if (state === "asking") set("missing");
      resolve();
    }, ASK_MS);
  });
  channel.postMessage({ type: "ask" } satisfies Message);
  return done;
}

// Called once at load on the web host's transport, with the key from the address if any.
export function startAccess(fromAddress: string | null, keyCheck: KeyCheck): void {
  check = keyCheck;
  if (fromAddress) writeSession(TOKEN_KEY, fromAddress);
  key = fromAddress ?? readSession(TOKEN_KEY);
  if (typeof BroadcastChannel === "function") {
    channel = new BroadcastChannel(CHANNEL);
    channel.onmessage = (e: MessageEvent) => onMessage(e.data);
  }
  if (key) {
    set("ready");
    // Tabs whose program stopped take this one's key, without the user asking them to.
    if (fromAddress) channel?.postMessage({ type: "key", key } satisfies Message);
  } else {
    set("asking");
    void askOtherTabs();
  }
}

// The program refused the key: it is forgotten and nothing is sent any more. The other tabs are
// asked at once: one the program opened since it started again holds the key it takes now.
export function endSession(): void {
  if (state !== "ready") return;
  refused = key;
  if (key) tried.add(key);
  key = null;
  removeSession(TOKEN_KEY);
  set("ended");
  void askOtherTabs();
}
