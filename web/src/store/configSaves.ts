// Optimistic settings saves, one `set_config` on the way at a time. Saves made meanwhile wait
// and go out together as the newest copy, so answers can never arrive out of order: a slider
// dragged across many steps ends, on screen and on disk, at the step the user let go at.
import type { Config } from "./types";

export interface SaveQueue {
  stored: Config | null;   // the last settings the native side confirmed
  shown: Config | null;    // what the page shows: stored plus the saves not yet confirmed
  edits: Map<keyof Config, number>; // key → number of its newest save
  seq: number;
  sending: number | null;  // the save number the request on its way covers, if any
}

export function newQueue(): SaveQueue {
  return { stored: null, shown: null, edits: new Map(), seq: 0, sending: null };
}

export function load(q: SaveQueue, c: Config): void {
  q.stored = c;
  q.shown = { ...c, ...pendingValues(q) };
}

// Records a save; answers the copy to send now, or null when one is already on its way.
export function edit(q: SaveQueue, partial: Partial<Config>): Config | null {
  if (!q.shown) return null;
  q.shown = { ...q.shown, ...partial };
  q.seq++;
  for (const k of Object.keys(partial) as (keyof Config)[]) q.edits.set(k, q.seq);
  return q.sending === null ? send(q) : null;
}

function send(q: SaveQueue): Config {
  q.sending = q.seq;
  return { ...q.shown! };
}

function pendingValues(q: SaveQueue): Partial<Config> {
  const out: Record<string, unknown> = {};
  if (q.shown) for (const k of q.edits.keys()) out[k] = q.shown[k];
  return out as Partial<Config>;
}

// Settles the request on its way; answers the next copy to send, or null.
export function settle(q: SaveQueue, ok: boolean, answer: unknown): Config | null {
  const covered = q.sending ?? 0;
  q.sending = null;
  const newer = [...q.edits.values()].some((n) => n > covered);
  if (ok && answer && typeof answer === "object") q.stored = answer as Config;
  // Confirmed or refused, the request settles the keys whose newest save it carried: a refused
  // key goes back to the stored settings, and is not sent again with the saves made meanwhile
  // (a login item that can't be switched would take them down with it). A key saved again
  // since keeps its newer value.
  for (const [k, n] of q.edits) if (n <= covered) q.edits.delete(k);
  if (q.stored) q.shown = { ...q.stored, ...pendingValues(q) };
  return newer ? send(q) : null;
}
