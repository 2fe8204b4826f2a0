// What the app drawer draws, so that all of its figures come from one frame: the group as one
// frame had it, the group's trail up to that frame, and a process list read in the same sample.
// Each part arrives on its own (the frame as an event, the trail and the list as answers read at
// other moments); drawn as they came, one group read 792 KB, 812 KB and 284 KB at once.
import type { Group, GroupSeries, ProcessInfo } from "../store/types";
import { inTimeOrder } from "./timeOrder";

// One frame's group as the drawer saw it, oldest first while the drawer is open.
export interface SeenFrame { t: number; group: Group }

const list = (v: unknown): number[] => (Array.isArray(v) ? (v as number[]) : []);

// Whether `rows` were read in the sample the frame's group comes from: each of its processes
// once, their memory adding up to the group's (the group's figure is that sum).
export function rowsOfSample(g: Pick<Group, "processCount" | "memory">, rows: readonly ProcessInfo[]): boolean {
  if (rows.length !== g.processCount) return false;
  let memory = 0;
  for (const r of rows) memory += typeof r.memoryBytes === "number" ? r.memoryBytes : NaN;
  return memory === g.memory;
}

// The trail to chart for the frame `at`: the answer's samples up to that frame (an answer read
// after it may hold later ones), then the frames the page saw since the answer's last sample (an
// answer read before it lacks them), ending with the frame's own figures. At most `keep` samples,
// the newest. An answer whose times turn back (the clock was set back) is charted from its newest
// samples on (inTimeOrder).
export function trailTo(answer: GroupSeries | null | undefined, seen: readonly SeenFrame[], at: SeenFrame, keep = 300): GroupSeries {
  const t = list(answer?.t);
  const cpu = list(answer?.cpu);
  const memory = list(answer?.memory);
  const out: GroupSeries = { t: [], cpu: [], memory: [] };
  const push = (when: number, c: number, m: number) => {
    out.t.push(when);
    out.cpu.push(c);
    out.memory.push(m);
  };
  const n = Math.min(t.length, cpu.length, memory.length);
  const samples = inTimeOrder(Array.from({ length: n }, (_, i) => ({ t: t[i], cpu: cpu[i], memory: memory[i] })));
  for (const s of samples) {
    if (!(s.t < at.t)) break;
    push(s.t, s.cpu, s.memory);
  }
  for (const s of seen) if (s.t > (out.t.at(-1) ?? -Infinity) && s.t < at.t) push(s.t, s.group.cpu, s.group.memory);
  push(at.t, at.group.cpu, at.group.memory);
  const skip = Math.max(0, out.t.length - keep);
  return skip ? { t: out.t.slice(skip), cpu: out.cpu.slice(skip), memory: out.memory.slice(skip) } : out;
}

// The group's peak over the last day: the day's answer (read up to a minute ago) and the samples
// charted since, which lie within the same day.
export function dayPeak(answered: number, trail: GroupSeries, at: number): number {
  let peak = Number.isFinite(answered) ? answered : 0;
  for (let i = 0; i < trail.t.length; i++) {
    if (trail.t[i] >= at - 86_400_000 && Number.isFinite(trail.memory[i])) peak = Math.max(peak, trail.memory[i]);
  }
  return peak;
}

// The drawer's frame: the group it draws, the frame time it was read at and the process list
// that goes with it (`matched`: the list was read in that frame's sample).
export interface DrawerView { group: Group; t: number; rows: ProcessInfo[] | null; matched: boolean }

// How many newer frames the drawer keeps drawing an older one while it waits for their list; a
// list that never adds up (a process counted twice, say) is then shown as it is beside the newest.
export const HOLD_FRAMES = 5;

// The frame to draw, given the frames seen (the newest last) and the newest list: the newest
// frame the list was read in, which lags the newest frame by the time the list takes to come;
// while the list is of no frame seen (one read before, or after, the frames held), the frame
// drawn before. The frames seen are in the order they came: a frame drawn before whose time lies
// past the newest frame's was taken before the clock was set back, and is not held on to (its
// time would be past every frame until the clock caught up again).
export function nextView(prev: DrawerView | null, seen: readonly SeenFrame[], rows: ProcessInfo[] | null): DrawerView {
  const live = seen[seen.length - 1];
  const mine = prev !== null && prev.group.id === live.group.id && prev.t <= live.t ? prev : null;
  const from = mine?.matched ? mine.t : -Infinity;
  if (rows !== null) {
    for (let i = seen.length - 1; i >= 0 && seen[i].t >= from; i--) {
      if (rowsOfSample(seen[i].group, rows)) return { group: seen[i].group, t: seen[i].t, rows, matched: true };
    }
  }
  if (mine?.matched && seen.filter((s) => s.t > mine.t).length <= HOLD_FRAMES) return mine;
  return { group: live.group, t: live.t, rows: rows ?? mine?.rows ?? null, matched: false };
}
