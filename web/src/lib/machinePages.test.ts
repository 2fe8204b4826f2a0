import { describe, expect, it } from "vitest";
import type { SysPoint } from "../store/types";
import * as m from "./machinePages";

const pt = (t: number, over: Partial<SysPoint> = {}): SysPoint => ({
  t, cpu: 0, cpuUser: 0, cpuSystem: 0, cpuMax: 0, memUsed: 0, memApp: 0, memWired: 0, memCompressed: 0, memCached: 0,
  pressure: 0, swap: 0, diskRead: 0, diskWrite: 0, netIn: 0, netOut: 0, gpu: 0, watts: 0, battery: 0, cpuTemp: 0, fan: 0,
  topCpu: null, topMem: null, topDisk: null, topNet: null, ...over,
});

describe("range total", () => {
  it.each([
    ["no points", [], 0],
    ["one point", [pt(0, { diskRead: 100 })], 0],
    ["later rate times the gap", [pt(0, { diskRead: 999 }), pt(2000, { diskRead: 100 }), pt(62_000, { diskRead: 10 })], 800],
    ["a point out of order adds nothing", [pt(5000, { diskRead: 1 }), pt(1000, { diskRead: 50 })], 0],
    ["a bad rate counts 0", [pt(0), pt(1000, { diskRead: NaN })], 0],
  ])("%s", (_, points, want) => {
    expect(m.rangeTotal(points as SysPoint[], "diskRead")).toBe(want);
  });
});

describe("range bytes", () => {
  const NOW = 40 * 86_400_000;
  const H = 3_600_000;
  const at = (...rates: [number, number][]) => rates.map(([t, netIn]) => pt(t, { netIn }));
  it.each([
    // A young install: one open hour, 300 B/s for the three minutes sampled (54 kB).
    ["7d is the program's week", at([NOW - 600_000, 300]), "7d", { today: 54_000, week: 54_000 }, 54_000],
    ["30d adds only the hours older than a week", at([NOW - 10 * 86_400_000, 5], [NOW - 10 * 86_400_000 + H, 1], [NOW - H, 300], [NOW, 300]), "30d",
      { today: 54_000, week: 54_000 }, 54_000 + 3600],
    ["24h never reads less than today", at([NOW - 120_000, 300], [NOW - 60_000, 300]), "24h", { today: 54_000, week: 54_000 }, 54_000],
    ["1h never reads more than the week", at([NOW - 4000, 30_000], [NOW - 2000, 30_000]), "1h", { today: 54_000, week: 54_000 }, 54_000],
    ["a stretch Brevolin did not run counts at most 120 s", at([NOW - 3 * H, 10], [NOW - 2000, 10], [NOW, 10]), "1h", {}, 10 * 120 + 10 * 2],
    ["an hour gap in a day range counts at most an hour", at([NOW - 5 * H, 10], [NOW, 10]), "7d", {}, 36_000],
    ["no totals yet: the points alone", at([NOW - 2000, 50], [NOW, 50]), "24h", {}, 100],
    // One hour point so far (a restart within the hour): nothing between points, but the day's
    // minutes counted 563 B, and the week holds them.
    ["a longer range never reads less than the shorter one", at([NOW - 600_000, 300]), "7d", { shorter: 563 }, 563],
    // Started again within the hour after a kill: the count holds seconds no stored minute does.
    ["1h holds today when all of today lies inside it", at([NOW - 120_000, 300], [NOW - 60_000, 300]), "1h", { today: 54_000, todayInside: true }, 54_000],
    ["1h does not when today began before it", at([NOW - 120_000, 300], [NOW - 60_000, 300]), "1h", { today: 54_000, todayInside: false }, 18_000],
  ])("%s", (_, points, range, totals, want) => {
    expect(m.rangeBytes(points, "netIn", range, totals, NOW)).toBe(want);
  });
});

describe("the ranges a range may not read below", () => {
  it.each([["5m", []], ["1h", []], ["24h", ["1h"]], ["7d", ["24h", "1h"]], ["30d", ["24h", "1h"]]])("%s", (range, want) => {
    expect(m.shorterRanges(range as string)).toEqual(want);
  });
  it("a week never reads less than the day or the hour inside it, though the day's own minutes say less", () => {
    const NOW = 40 * 86_400_000;
    const hour = [pt(NOW - 4000, { diskRead: 1000 }), pt(NOW - 2000, { diskRead: 1000 }), pt(NOW, { diskRead: 1000 })];
    const day = [pt(NOW - 60_000, { diskRead: 10 }), pt(NOW, { diskRead: 10 })];
    const week = [pt(NOW - 600_000, { diskRead: 1 })];
    const c = { shorter: [{ range: "24h", points: day }, { range: "1h", points: hour }], day: [] };
    expect(m.rangeFigure(week, "diskRead", "7d", {}, c, NOW)).toBe(4000);
  });
});

describe("today within a short range", () => {
  const noon = new Date(2026, 11, 15, 12, 0, 0).getTime();
  it.each([
    ["the day began 40 minutes ago", [noon - 2_400_000, noon - 60_000], "1h", true],
    ["the day began two hours ago", [noon - 7_200_000, noon - 60_000], "1h", false],
    ["yesterday's points do not count", [noon - 13 * 3_600_000, noon - 240_000], "5m", true],
    ["no points today", [], "1h", false],
    ["not a short range", [noon - 60_000], "24h", false],
  ])("%s", (_, times, range, want) => {
    expect(m.todayWithin((times as number[]).map((t) => pt(t)), range as string, noon)).toBe(want);
  });
});

describe("today's figure whichever range is picked", () => {
  const midnight = new Date(2026, 11, 15).getTime();
  const now = midnight + 3_600_000;
  // The day's minutes moved 1200 B since midnight; the week's one hour point shows none of it.
  const day = [pt(midnight + 60_000, { diskWrite: 10 }), pt(midnight + 120_000, { diskWrite: 10 }), pt(midnight + 180_000, { diskWrite: 10 })];
  const week = [pt(midnight, { diskWrite: 1 })];
  it.each([
    ["24h", day, { shorter: [{ range: "1h", points: [] }], day: [] }],
    ["7d", week, { shorter: [{ range: "24h", points: day }, { range: "1h", points: [] }], day: [] }],
    ["1h", [], { shorter: [], day }],
  ] as const)("%s", (range, points, c) => {
    expect(m.todaysFigure(500, points, "diskWrite", range, c as never, now)).toBe(1200);
  });
  it("none before the count comes", () => {
    expect(m.todaysFigure(null, day, "diskWrite", "24h", { shorter: [], day }, now)).toBe(null);
  });
});

describe("throttling", () => {
  const sensors = (sensorCount: number) => ({ sensorCount }) as never;
  it.each([
    ["zones read and calm", "nominal", sensors(3), "not throttling"],
    ["no sensor at all: nothing measured", "nominal", sensors(0), "throttling not measured"],
    ["sensors not read yet", "nominal", null, "throttling not measured"],
    ["a trip reached says so whatever else", "serious", sensors(0), "thermal: serious"],
  ])("%s", (_, thermal, s, want) => {
    expect(m.throttleText({ thermal, sensors: s })).toBe(want);
  });
});

describe("today's bytes", () => {
  const midnight = new Date(2026, 11, 15).getTime();
  const at = (...rates: [number, number][]) => rates.map(([t, diskWrite]) => pt(midnight + t, { diskWrite }));
  it.each([
    ["the count until the points say more", 500, at([0, 1], [60_000, 1]), 500],
    ["the points since midnight when they are newer", 500, at([0, 10], [60_000, 10], [120_000, 10]), 1200],
    ["nothing from before midnight", 500, at([-120_000, 99], [-60_000, 99], [0, 99]), 500],
    ["none before the count comes", null, at([0, 10], [60_000, 10]), null],
  ])("%s", (_, today, points, want) => {
    expect(m.todaysBytes(today, points, "diskWrite", "5m", midnight + 150_000)).toBe(want);
  });
});

describe("processor figures", () => {
  it.each([
    ["current total without points", [], 37, 37],
    ["largest cpuMax, cpu where cpuMax is 0", [pt(0, { cpu: 40, cpuMax: 0 }), pt(1, { cpu: 10, cpuMax: 30 })], 5, 40],
    ["never above 100", [pt(0, { cpu: 90, cpuMax: 130 })], 5, 100],
    ["never below the load shown now", [pt(0, { cpu: 20, cpuMax: 30 })], 64, 64],
  ])("peak: %s", (_, points, current, want) => {
    expect(m.cpuPeak(points as SysPoint[], current)).toBe(want);
  });
  it("subtitles", () => {
    expect(m.cpuSubtitle({ chip: "Apple M2", cores: 8, performanceCores: 4, efficiencyCores: 4 })).toBe("Apple M2 · 8 cores · 4P + 4E");
    expect(m.cpuSubtitle({ chip: "AMD Ryzen 7", cores: 16, performanceCores: 16, efficiencyCores: 0 })).toBe("AMD Ryzen 7 · 16 cores");
  });
  it("averages with a fallback", () => {
    expect(m.meanOf([], (p) => p.cpu, 12)).toBe(12);
    expect(m.meanOf([pt(0, { gpu: 10 }), pt(1, { gpu: 20 })], (p) => p.gpu, 0)).toBe(15);
    expect(m.largestOf([], (p) => p.gpu, 0)).toBe(0);
  });
});

describe("small texts", () => {
  it("names the hog of a point", () => {
    expect(m.chartPoints([pt(1, { topDisk: ["Photos", 3] }), pt(2)], (p) => [p.diskRead], (p) => p.topDisk).map((p) => p.hog)).toEqual(["Photos", null]);
  });
  it("shares never divide by nothing", () => {
    expect(m.shareOfTotal(5, 0)).toBe(0);
    expect(m.shareOfTotal(5, NaN)).toBe(0);
    expect(m.shareOfTotal(15, 10)).toBe(1);
  });
  it("power subtitles", () => {
    const p = { level: 50, charging: false, pluggedIn: true, watts: 0, cycleCount: 0, health: 100, temperatureC: null, minutesToEmpty: null, minutesToFull: null };
    expect(m.powerSubtitle(null, "none")).toBe("none");
    expect(m.powerSubtitle(p, "none")).toBe("Plugged in, not charging");
    expect(m.powerSubtitle({ ...p, charging: true }, "none")).toBe("Charging");
    expect(m.powerSubtitle({ ...p, pluggedIn: false }, "none")).toBe("On battery");
  });
  it("keeps a total together in a unit", () => {
    expect(m.unitOfTotal("GB", "494 GB")).toBe("GB\u00a0/ 494\u00a0GB");
  });
  it("groups thousands", () => {
    expect([0, 999, 1000, 1234567].map(m.groupedInt)).toEqual(["0", "999", "1,000", "1,234,567"]);
  });
});
