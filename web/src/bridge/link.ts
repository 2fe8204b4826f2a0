// Whether the program is there for a page of the web host. The page's event stream is its
// heartbeat: when the program quits or crashes the stream breaks and the next connection is
// refused at once, so the page knows within a moment. It then tries again with a growing pause
// and comes back by itself when the program answers.
export type Link = "up" | "down";

let state: Link = "up";
let nextTry: number | null = null;
let retry: () => void = () => {};
const subscribers = new Set<() => void>();
const openers = new Set<() => void>();

export function linkState(): Link {
  return state;
}

// When the next attempt is due, on the page's own clock (pageNow), while one is waiting: a wall
// clock set back meanwhile would put it hours away.
export function nextTryAt(): number | null {
  return nextTry;
}

export function subscribeLink(fn: () => void): () => void {
  subscribers.add(fn);
  return () => subscribers.delete(fn);
}

function notify(): void {
  for (const fn of [...subscribers]) fn();
}

export function setLink(next: Link): void {
  if (state === next) return;
  state = next;
  notify();
}

export function setNextTry(at: number | null): void {
  if (nextTry === at) return;
  nextTry = at;
  notify();
}

// The pause before attempt number `failures + 1` after that many failed in a row: 1 s, then
// doubling, at most 15 s, so a program started again is found within 15 s.
export function retryDelay(failures: number): number {
  if (failures <= 0) return 0;
  return Math.min(1000 * 2 ** (failures - 1), 15_000);
}

// Tries at once instead of waiting (a button, the tab shown again, a key offered by a new tab).
export function retryNow(): void {
  if (state === "down") retry();
}

export function setRetry(fn: () => void): void {
  retry = fn;
}

// Each time the event stream opens: events sent while it was closed are not replayed, so what
// they carry is read again.
export function onStreamOpen(fn: () => void): () => void {
  openers.add(fn);
  return () => openers.delete(fn);
}

export function streamOpened(): void {
  for (const fn of [...openers]) fn();
}
