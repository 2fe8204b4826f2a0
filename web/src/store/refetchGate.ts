// The pacing of useRefetchOnFrame, apart from React. An answer is dropped only when a newer
// request of the same fetch has started or the dependencies changed, so a fetch slower than the
// frame interval still lands. Times are of the page's own clock (pageNow), which only runs
// forward: the wall clock set back must not hold the next request until it catches up.

export interface RefetchGate {
  lastRequest: number | null; // null: none since the start or the last reset
  generation: number; // bumped by a new request or a reset
  pendingSince: number | null; // when the current request started, until it settles
}

// A request this old no longer holds back the next one of a gate that asks one at a time: its
// answer may never come.
export const PENDING_LIMIT_MS = 10_000;

export function newGate(): RefetchGate {
  return { lastRequest: null, generation: 0, pendingSince: null };
}

export function reset(g: RefetchGate): void {
  g.lastRequest = null;
  g.generation++;
  g.pendingSince = null;
}

// Returns the ticket of a request to start now, or null when the interval has not passed, or,
// with `oneAtATime`, while the last request is still on its way: a fetch asked on every frame
// that takes longer than a frame would otherwise drop each answer for the next request.
export function tryStart(g: RefetchGate, now: number, minIntervalMs: number, oneAtATime = false): number | null {
  if (oneAtATime && g.pendingSince !== null && now - g.pendingSince < PENDING_LIMIT_MS) return null;
  if (g.lastRequest !== null && now - g.lastRequest < minIntervalMs) return null;
  g.lastRequest = now;
  g.pendingSince = now;
  return ++g.generation;
}

// The request of `ticket` has answered or failed.
export function settle(g: RefetchGate, ticket: number): void {
  if (g.generation === ticket) g.pendingSince = null;
}

export function isCurrent(g: RefetchGate, ticket: number): boolean {
  return g.generation === ticket;
}
