import { describe, expect, it } from "vitest";
import * as m from "./chartMath";

const pts = (vals: number[], hog: (i: number) => string | null = () => null) =>
  vals.map((v, i) => ({ t: i * 1000, v: [v], hog: hog(i) }));

describe("downsample", () => {
  it("keeps 300 points as they are", () => {
    const p = pts(new Array(300).fill(1));
    expect(m.downsample(p)).toBe(p);
  });
  it("gives 300 from 301 and keeps the peak unchanged", () => {
    const vals = new Array(301).fill(1);
    vals[150] = 50;
    const p = pts(vals);
    const out = m.downsample(p);
    expect(out).toHaveLength(300);
    expect(out).toContain(p[150]);
  });
  it("averages buckets, counts a missing value as 0 and takes the commonest hog, earliest on ties", () => {
    const p: m.ChartPoint[] = [];
    for (let i = 0; i < 600; i++) p.push({ t: i, v: i % 2 ? [] : [2], hog: i % 2 ? "b" : "a" });
    p[599].v = [10];
    const out = m.downsample(p);
    expect(out[0]).toEqual({ t: 1, v: [1], hog: "a" });
  });
});

describe("downsampled hog", () => {
  // 1,200 points in 300 buckets of four; the first bucket holds the four names of a case.
  const hogOfFirst = (names: (string | null)[]) => {
    const p: m.ChartPoint[] = [];
    for (let i = 0; i < 1200; i++) p.push({ t: i, v: [i === 1199 ? 9 : 1], hog: names[i % names.length] });
    return m.downsample(p)[0].hog;
  };
  it.each([
    [["A", "B", "B", "A"], "A"],
    [["B", "A", "A", "B"], "B"],
    [["—", "—", "—", "B"], "B"],
    [["—", null, "—", null], null],
  ])("%j names %j", (names, want) => {
    expect(hogOfFirst(names)).toBe(want);
  });
});

describe("labels", () => {
  it("drops ticks whose rounded label repeats", () => {
    const deg = (v: number) => `${v.toFixed(0)}°C`;
    expect(m.distinctTicks([0, 0.5, 1], deg)).toEqual([0, 0.5]);
    expect(m.distinctTicks([0, 25, 50], deg)).toEqual([0, 25, 50]);
    expect(m.distinctTicks([0, 0.2, 0.4], deg)).toEqual([0]);
  });
  it("keeps time labels apart and off the value axis", () => {
    const text = () => "16:00";
    const x = (t: number) => t;
    expect(m.placeTimeLabels([0, 20, 100, 480, 590], x, 600, text).map((l) => l.t)).toEqual([0, 100, 480]);
    expect(m.placeTimeLabels([10, 583], x, 600, text).map((l) => l.t)).toEqual([10, 583]);
    // Centred where it fits, so a first tick near the edge does not push out the second; one that
    // would cross the edge starts at it, and the next must clear it.
    expect(m.placeTimeLabels([20, 62, 110], x, 600, text).map((l) => [l.t, l.x, l.anchor])).toEqual([[20, 20, "middle"], [62, 62, "middle"], [110, 110, "middle"]]);
    expect(m.placeTimeLabels([4, 48, 90], x, 600, text).map((l) => [l.t, l.x, l.anchor])).toEqual([[4, 0, "start"], [90, 90, "middle"]]);
  });
});

describe("axis", () => {
  it("takes in a spike, so no burst is cut flat at the top gridline", () => {
    const s = m.summarize(pts([...new Array(99).fill(1), 100]), false);
    expect(s.peak).toBe(100);
    expect(m.axisTop(s)).toBeCloseTo(115);
    // A single write spike over steady reads is in sight too.
    const spike = m.summarize(new Array(100).fill(0).map((_, t) => ({ t, v: [10, t === 50 ? 5e6 : 20], hog: null })), false);
    expect(m.axisTop(spike)).toBeGreaterThanOrEqual(5e6);
  });
  it("pads the largest value otherwise and honours max while nothing exceeds it", () => {
    const s = m.summarize(pts([10, 20, 40]), false);
    expect(m.axisTop(s)).toBeCloseTo(46);
    expect(m.axisTop(s, 1, 100)).toBe(100);
    expect(m.axisTop(s, 1, 30)).toBeCloseTo(46);
    expect(m.axisTop(m.summarize(pts([0, 0]), false))).toBe(1);
  });
  it("ticks", () => {
    expect(m.valueTicks(100, 1, 100)).toEqual([0, 50, 100]);
    expect(m.valueTicks(46)).toEqual([0, 25]);
    expect(m.valueTicks(115)).toEqual([0, 100]);
    expect(m.valueTicks(2.3)).toEqual([0, 2]);
    expect(m.valueTicks(0.9)).toEqual([0, 0.5]);
  });
  it("sums in stack mode", () => {
    const s = m.summarize([{ t: 0, v: [1, 2], hog: null }, { t: 1, v: [3, 4], hog: null }], true);
    expect(s.now).toBe(7);
    expect(s.largest).toBe(7);
  });
});

describe("time ticks", () => {
  const start = Date.UTC(2025, 0, 1, 10, 3);
  it.each([
    [3_600_000, 10],
    [86_400_000, 360],
    [7 * 86_400_000, 2880],
    [30 * 86_400_000, 10080],
  ])("span %s steps by %s minutes", (span, step) => {
    const t = m.timeTicks(start, start + span, 0);
    expect(t[1] - t[0]).toBe(step * 60000);
  });
  it("lands on local multiples", () => {
    const t = m.timeTicks(start, start + 3_600_000, 0);
    expect(t[0]).toBe(Date.UTC(2025, 0, 1, 10, 10));
  });
});

describe("small pieces", () => {
  it("span classes", () => {
    expect([599_999, 600_000, 7_200_000, 172_800_000, 864_000_000].map(m.spanClass)).toEqual(["m", "h", "d", "w", "M"]);
  });
  it("trend path", () => {
    expect(m.trendPath([0, 10], 18, 10)).toBe("M0.00 17.00 L100.00 1.00");
    expect(m.trendPath([5])).toBe("");
  });
  it("sparkline bounds", () => {
    expect(m.sparkBounds([0, 0], undefined, 0)).toEqual([0, 1e-9]);
    expect(m.sparkBounds([10, 20], 50)).toEqual([0, 50]);
  });
  it("meters", () => {
    expect(m.filledCells(0.5, 28)).toBe(14);
    expect(m.warnFrom(0.8, 28)).toBe(22);
    expect(m.filledCells(NaN, 28)).toBe(0);
    expect(m.coreLit(100)).toBe(14);
    expect(m.batteryLit(20)).toBe(2);
    expect(m.batteryLit(NaN)).toBe(0);
  });
});

describe("peak beside a figure", () => {
  const series = [{ t: 1, v: [2], hog: "a" }, { t: 2, v: [4], hog: "b" }, { t: 3, v: [3], hog: null }];
  const s = m.summarize(series, false);
  it.each([
    ["the drawn peak when the figure is lower", { v: 3.5, t: 9 }, { value: 4, t: 2, hog: "b" }],
    ["the figure when the points end below it, read at its own time", { v: 4.4, t: 9 }, { value: 4.4, t: 9, hog: null }],
    ["the drawn peak without a figure", undefined, { value: 4, t: 2, hog: "b" }],
    ["an unread figure changes nothing", { v: NaN, t: 9 }, { value: 4, t: 2, hog: "b" }],
  ])("%s", (_, current, want) => expect(m.peakOf(series, s, current)).toEqual(want));
  it("the figure alone before any point", () => {
    expect(m.peakOf([], m.summarize([], false), { v: 1, t: 5 })).toEqual({ value: 1, t: 5, hog: null });
    expect(m.peakOf([], m.summarize([], false))).toBeNull();
  });
});
