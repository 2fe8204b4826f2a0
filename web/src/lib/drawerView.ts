// What the app drawer draws, so that all of its figures come from one frame: the group as one
// frame had it, the group's trail up to that frame, and a process list read in the same sample.
// Each part arrives on its own (the frame as an event, the trail and the list as answers read at
// other moments); drawn as they came, one group read 792 KB, 812 KB and 284 KB at once.
import type { Group, GroupSeries, ProcessInfo } from "../store/types";

// One sample of the group: its time and figures, as the frame and the trail both hold them.
export interface GroupSample { t: number; cpu: number; memory: number }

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
// the newest.
export function trailTo(answer: GroupSeries | null | undefined, seen: readonly GroupSample[], at: GroupSample, keep = 300): GroupSeries {
  const t = list(answer?.t);
  const cpu = list(answer?.cpu);
  const memory = list(answer?.memory);
  const out: GroupSeries = { t: [], cpu: [], memory: [] };
  const push = (s: GroupSample) => {
    out.t.push(s.t);
    out.cpu.push(s.cpu);
    out.memory.push(s.memory);
  };
  const n = Math.min(t.length, cpu.length, memory.length);
  for (let i = 0; i < n && t[i] < at.t; i++) push({ t: t[i], cpu: cpu[i], memory: memory[i] });
  for (const s of seen) if (s.t > (out.t.at(-1) ?? -Infinity) && s.t < at.t) push(s);
  push(at);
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
// that goes with it. `matched`: the list was read in the same sample; `liveT`: the newest frame
// seen; `waited`: how many newer frames were held back waiting for their list.
export interface DrawerView { group: Group; t: number; rows: ProcessInfo[] | null; matched: boolean; liveT: number; waited: number }

// A list read in another sample is read again with the next frame; meanwhile the drawer keeps
// the frame whose list it has, for at most this many frames (a list that never adds up, say a
// process counted twice, is then shown as it is).
export const HOLD_FRAMES = 3;

export function nextView(prev: DrawerView | null, live: Group, t: number, rows: ProcessInfo[] | null): DrawerView {
  const mine = prev !== null && prev.group.id === live.id ? prev : null;
  if (rows !== null && rowsOfSample(live, rows)) return { group: live, t, rows, matched: true, liveT: t, waited: 0 };
  if (mine && mine.matched) {
    const waited = mine.waited + (t !== mine.liveT ? 1 : 0);
    if (waited <= HOLD_FRAMES) return { ...mine, liveT: t, waited };
  }
  return { group: live, t, rows: rows ?? mine?.rows ?? null, matched: false, liveT: t, waited: 0 };
}
