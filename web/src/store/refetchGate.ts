// The pacing of useRefetchOnFrame, apart from React. An answer is dropped only when a newer
// request of the same fetch has started or the dependencies changed, so a fetch slower than the
// frame interval still lands.

export interface RefetchGate {
  lastRequest: number;
  generation: number; // bumped by a new request or a reset
}

export function newGate(): RefetchGate {
  return { lastRequest: 0, generation: 0 };
}

export function reset(g: RefetchGate): void {
  g.lastRequest = 0;
  g.generation++;
}

// Returns the ticket of a request to start now, or null when the interval has not passed.
export function tryStart(g: RefetchGate, now: number, minIntervalMs: number): number | null {
  if (g.lastRequest !== 0 && now - g.lastRequest < minIntervalMs) return null;
  g.lastRequest = now;
  return ++g.generation;
}

export function isCurrent(g: RefetchGate, ticket: number): boolean {
  return g.generation === ticket;
}
