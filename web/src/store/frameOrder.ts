// Which frames the store takes. Frames are followed in the order the page learns of them, not by
// their times: the program stamps a frame with the wall clock, and after that clock is set back
// the newer frames carry earlier times. What is left out is a frame the page already has (the
// popover is sent the last frame again when it opens) and an answer of `frame` asked before a
// frame the store took since: that answer was the program's last frame when it was asked.

// Times of the frames taken last, for telling an earlier frame sent again from a new one.
const RECENT = 8;

export interface FrameOrder {
  stamps: number;
  taken: number; // the stamp of the frame taken last
  recent: number[]; // `t` of the frames taken last, the newest last
}

export function newFrameOrder(): FrameOrder {
  return { stamps: 0, taken: 0, recent: [] };
}

// The place in the order of a frame that arrives now as an event, or of the answer of a `frame`
// request sent now.
export function nextStamp(o: FrameOrder): number {
  return ++o.stamps;
}

// "new": a frame to take; "again": the frame taken last, sent again; "stale": older than what the
// store holds, left out.
export type Arrival = "new" | "again" | "stale";

export function arrive(o: FrameOrder, t: number, stamp: number): Arrival {
  if (stamp < o.taken) return "stale";
  if (o.recent.length && o.recent[o.recent.length - 1] === t) {
    o.taken = stamp;
    return "again";
  }
  if (o.recent.includes(t)) return "stale";
  o.taken = stamp;
  o.recent.push(t);
  if (o.recent.length > RECENT) o.recent.shift();
  return "new";
}
