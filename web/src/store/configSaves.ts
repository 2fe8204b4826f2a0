// Optimistic settings saves, one `set_config` on the way at a time. Saves made meanwhile wait
// and go out together as the newest copy, so answers can never arrive out of order: a slider
// dragged across many steps ends, on screen and on disk, at the step the user let go at.
//
// Each window has its own copy of the settings, so a save names the keys the user changed and
// the program lays only those over the settings it stores: another window's older copy of the
// rest changes nothing. The program tells every window the settings after each change (`load`).
import type { Config } from "./types";

export interface SaveQueue {
  stored: Config | null;   // the last settings the native side confirmed or announced
  shown: Config | null;    // what the page shows: stored plus the saves not yet confirmed
  edits: Map<keyof Config, number>; // key → number of its newest save
  seq: number;
  sending: number | null;  // the save number the request on its way covers, if any
  sentKeys: (keyof Config)[]; // the keys that request carries
  heard: number;           // announcements loaded so far
  heardAtSend: number;     // …when the request on its way was sent
}

// A request to send: the whole copy, and the keys of it that are the user's changes.
export interface Outgoing {
  config: Config;
  keys: (keyof Config)[];
}

export function newQueue(): SaveQueue {
  return { stored: null, shown: null, edits: new Map(), seq: 0, sending: null, sentKeys: [], heard: 0, heardAtSend: 0 };
}

// The settings as the program has them: read at start or again, or announced after a change
// (this window's or another's).
export function load(q: SaveQueue, c: Config): void {
  q.stored = c;
  q.heard++;
  q.shown = { ...c, ...pendingValues(q) };
}

// Records a save; answers the request to send now, or null when one is already on its way.
export function edit(q: SaveQueue, partial: Partial<Config>): Outgoing | null {
  if (!q.shown) return null;
  q.shown = { ...q.shown, ...partial };
  q.seq++;
  for (const k of Object.keys(partial) as (keyof Config)[]) q.edits.set(k, q.seq);
  return q.sending === null ? send(q) : null;
}

function send(q: SaveQueue): Outgoing {
  q.sending = q.seq;
  q.sentKeys = [...q.edits.keys()];
  q.heardAtSend = q.heard;
  return { config: { ...q.shown! }, keys: q.sentKeys };
}

function pendingValues(q: SaveQueue): Partial<Config> {
  const out: Record<string, unknown> = {};
  if (q.shown) for (const k of q.edits.keys()) out[k] = q.shown[k];
  return out as Partial<Config>;
}

// Settles the request on its way; answers the next request to send, or null.
export function settle(q: SaveQueue, ok: boolean, answer: unknown): Outgoing | null {
  const covered = q.sending ?? 0;
  q.sending = null;
  const newer = [...q.edits.values()].some((n) => n > covered);
  if (ok && answer && typeof answer === "object") {
    // An announcement heard meanwhile may be newer than this answer (they come by different
    // ways): it stays, with only the keys this request saved taken from the answer.
    if (q.heard === q.heardAtSend || !q.stored) q.stored = answer as Config;
    else q.stored = { ...q.stored, ...pick(answer as Config, q.sentKeys) };
  }
  // Confirmed or refused, the request settles the keys whose newest save it carried: a refused
  // key goes back to the stored settings, and is not sent again with the saves made meanwhile
  // (a login item that can't be switched would take them down with it). A key saved again
  // since keeps its newer value.
  for (const [k, n] of q.edits) if (n <= covered) q.edits.delete(k);
  if (q.stored) q.shown = { ...q.stored, ...pendingValues(q) };
  return newer ? send(q) : null;
}

function pick(c: Config, keys: (keyof Config)[]): Partial<Config> {
  const out: Record<string, unknown> = {};
  for (const k of keys) out[k] = c[k];
  return out as Partial<Config>;
}
