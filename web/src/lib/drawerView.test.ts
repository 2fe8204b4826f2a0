import { describe, expect, it } from "vitest";
import type { Group, ProcessInfo } from "../store/types";
import { dayPeak, HOLD_FRAMES, nextView, rowsOfSample, trailTo } from "./drawerView";

const KB = 1024;
const group = (memory: number, processCount = 1): Group => ({ id: "exec:/usr/bin/python3", memory, processCount, cpu: 5 }) as Group;
const rows = (...memory: number[]) => memory.map((m, i) => ({ pid: i + 1, memoryBytes: m }) as ProcessInfo);

describe("a process list read in the frame's own sample", () => {
  it.each([
    ["the same processes and memory", group(792 * KB, 2), rows(508 * KB, 284 * KB), true],
    ["memory read in another sample", group(792 * KB, 1), rows(284 * KB), false],
    ["a process more", group(792 * KB, 1), rows(792 * KB, 0), false],
    ["no rows for a group of none", group(0, 0), rows(), true],
  ] as const)("%s", (_, g, r, want) => expect(rowsOfSample(g, r)).toBe(want));
});

const frame = (t: number, memory: number, cpu = 5) => ({ t, group: { ...group(memory), cpu } });

describe("the trail charted for one frame", () => {
  const at = frame(3000, 792 * KB);
  it("an answer read after the frame is cut at it and ends with the frame's figures", () => {
    const s = trailTo({ t: [1000, 2000, 3000, 4000], cpu: [1, 2, 3, 4], memory: [700, 750, 792, 812].map((k) => k * KB) }, [], at);
    expect(s).toEqual({ t: [1000, 2000, 3000], cpu: [1, 2, 5], memory: [700 * KB, 750 * KB, 792 * KB] });
  });
  it("an answer read before the frame is followed by the frames seen since", () => {
    const seen = [frame(1000, 1, 9), frame(2000, 760 * KB, 2), at];
    const s = trailTo({ t: [500, 1000], cpu: [1, 1], memory: [600 * KB, 700 * KB] }, seen, at);
    expect(s.t).toEqual([500, 1000, 2000, 3000]);
    expect(s.memory).toEqual([600 * KB, 700 * KB, 760 * KB, 792 * KB]);
  });
  it("keeps the newest samples, and the frame alone without an answer", () => {
    const t = Array.from({ length: 400 }, (_, i) => i);
    expect(trailTo({ t, cpu: t, memory: t }, [], at).t).toEqual([...t.slice(101), 3000]);
    expect(trailTo(null, [], at)).toEqual({ t: [3000], cpu: [5], memory: [792 * KB] });
  });
  it("the day's peak takes in the samples charted since the day's answer", () => {
    const trail = { t: [0, 100_000, 200_000], cpu: [0, 0, 0], memory: [999 * KB, 900 * KB, 792 * KB] };
    expect(dayPeak(800 * KB, trail, 86_400_000 + 50_000)).toBe(900 * KB); // the first lies over a day back
    expect(dayPeak(950 * KB, trail, 200_000)).toBe(999 * KB);
    expect(dayPeak(NaN, { t: [], cpu: [], memory: [] }, 0)).toBe(0);
  });
});

describe("the frame the drawer draws", () => {
  const f1 = frame(1, 792 * KB);
  const f2 = frame(2, 800 * KB);
  const f3 = frame(3, 806 * KB);
  it("the newest frame its list was read in, holding the last one while the list is of none seen", () => {
    let v = nextView(null, [f1], null);
    expect(v).toMatchObject({ t: 1, rows: null, matched: false });
    v = nextView(v, [f1], rows(284 * KB));
    expect(v).toMatchObject({ t: 1, matched: false }); // nothing to hold: shown as read, read again
    v = nextView(v, [f1], rows(792 * KB));
    expect(v).toMatchObject({ group: f1.group, t: 1, matched: true });
    const list = v.rows;
    v = nextView(v, [f1, f2], list);
    expect(v).toMatchObject({ group: f1.group, t: 1, rows: list, matched: true });
    // A list read after the newest frame: of no frame seen yet.
    v = nextView(v, [f1, f2], rows(806 * KB));
    expect(v).toMatchObject({ t: 1, rows: list });
    v = nextView(v, [f1, f2, f3], rows(806 * KB));
    expect(v).toMatchObject({ group: f3.group, t: 3, matched: true });
  });
  it("an answer slower than a frame draws the frame it was read in", () => {
    const v = nextView(nextView(null, [f1], rows(792 * KB)), [f1, f2, f3], rows(800 * KB));
    expect(v).toMatchObject({ group: f2.group, t: 2, matched: true });
  });
  it("a list that never adds up is shown as it is after a few frames", () => {
    let v = nextView(null, [f1], rows(792 * KB));
    const seen = [f1];
    for (let t = 2; t <= HOLD_FRAMES + 1; t++) {
      seen.push(frame(t, 800 * KB));
      v = nextView(v, seen, rows(792 * KB, 8));
    }
    expect(v).toMatchObject({ t: 1, matched: true });
    seen.push(frame(HOLD_FRAMES + 2, 800 * KB));
    v = nextView(v, seen, rows(792 * KB, 8));
    expect(v).toMatchObject({ t: HOLD_FRAMES + 2, matched: false });
    expect(v.rows).toHaveLength(2);
  });
});

describe("after the clock was set back", () => {
  const T = 1_800_000_000_000;
  const back = T - 7_200_000;
  it("charts the trail from the samples after the step, in time order", () => {
    const at = frame(back + 4000, 792 * KB);
    const answer = { t: [T - 2000, T, back, back + 2000], cpu: [1, 2, 3, 4], memory: [1, 2, 3, 4] };
    expect(trailTo(answer, [at], at)).toEqual({ t: [back, back + 2000, back + 4000], cpu: [3, 4, 5], memory: [3, 4, 792 * KB] });
  });
  it("draws the newest frame instead of holding one from before the step", () => {
    const before = frame(T, 792 * KB);
    const held = nextView(null, [before], rows(792 * KB));
    expect(held).toMatchObject({ t: T, matched: true });
    const after = frame(back, 800 * KB);
    expect(nextView(held, [after], rows(792 * KB))).toMatchObject({ group: after.group, t: back, matched: false });
    expect(nextView(held, [after], rows(800 * KB))).toMatchObject({ group: after.group, t: back, matched: true });
  });
});
