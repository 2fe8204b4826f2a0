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

describe("the trail charted for one frame", () => {
  const at = { t: 3000, cpu: 5, memory: 792 * KB };
  it("an answer read after the frame is cut at it and ends with the frame's figures", () => {
    const s = trailTo({ t: [1000, 2000, 3000, 4000], cpu: [1, 2, 3, 4], memory: [700, 750, 792, 812].map((k) => k * KB) }, [], at);
    expect(s).toEqual({ t: [1000, 2000, 3000], cpu: [1, 2, 5], memory: [700 * KB, 750 * KB, 792 * KB] });
  });
  it("an answer read before the frame is followed by the frames seen since", () => {
    const seen = [{ t: 1000, cpu: 9, memory: 1 }, { t: 2000, cpu: 2, memory: 760 * KB }, { t: 3000, cpu: 5, memory: 792 * KB }];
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
  const at1 = group(792 * KB);
  const at2 = group(800 * KB);
  it("moves to a new frame once its list has come, and holds the last frame whose list it has meanwhile", () => {
    let v = nextView(null, at1, 1, null);
    expect(v).toMatchObject({ group: at1, rows: null, matched: false });
    v = nextView(v, at1, 1, rows(284 * KB));
    expect(v).toMatchObject({ group: at1, matched: false }); // nothing to hold: shown as read, read again
    v = nextView(v, at1, 1, rows(792 * KB));
    expect(v).toMatchObject({ group: at1, t: 1, matched: true });
    const list = v.rows;
    v = nextView(v, at2, 2, list);
    expect(v).toMatchObject({ group: at1, t: 1, rows: list, matched: true });
    v = nextView(v, at2, 2, rows(800 * KB));
    expect(v).toMatchObject({ group: at2, t: 2, matched: true });
  });
  it("a list that never adds up is shown as it is after a few frames", () => {
    let v = nextView(null, at1, 1, rows(792 * KB));
    for (let t = 2; t <= HOLD_FRAMES + 1; t++) v = nextView(v, group(800 * KB), t, rows(792 * KB, 8));
    expect(v.group.memory).toBe(792 * KB);
    v = nextView(v, group(800 * KB), HOLD_FRAMES + 2, rows(792 * KB, 8));
    expect(v).toMatchObject({ t: HOLD_FRAMES + 2, matched: false });
    expect(v.group.memory).toBe(800 * KB);
    expect(v.rows).toHaveLength(2);
  });
});
