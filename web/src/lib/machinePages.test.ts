import { describe, expect, it } from "vitest";
import type { SysPoint } from "../store/types";
import * as m from "./machinePages";

const pt = (t: number, over: Partial<SysPoint> = {}): SysPoint => ({
  t, cpu: 0, cpuUser: 0, cpuSystem: 0, cpuMax: 0, memUsed: 0, memApp: 0, memWired: 0, memCompressed: 0, memCached: 0,
  pressure: 0, swap: 0, diskRead: 0, diskWrite: 0, netIn: 0, netOut: 0, gpu: 0, watts: 0, battery: 0, cpuTemp: 0, fan: 0,
  topCpu: null, topMem: null, topDisk: null, topNet: null, seconds: 0, ...over,
});

describe("range bytes", () => {
  it.each([
    ["no points", [], 0],
    ["each point for its own seconds", [pt(0, { diskRead: 999, seconds: 2 }), pt(2000, { diskRead: 100, seconds: 2 }), pt(62_000, { diskRead: 10, seconds: 2 })], 2218],
    // A minute the program ran 36 s of, then nothing for two minutes, then an hour it ran 500 s of.
    ["a part of a minute, a gap and an open hour", [pt(0, { diskRead: 100, seconds: 36 }), pt(180_000, { diskRead: 2, seconds: 500 })], 4600],
    ["in any order", [pt(5000, { diskRead: 1, seconds: 2 }), pt(1000, { diskRead: 50, seconds: 2 })], 102],
    ["a bad rate or no seconds counts nothing", [pt(0, { diskRead: NaN, seconds: 2 }), pt(1000, { diskRead: 5 }), pt(2000, { diskRead: 5, seconds: -3 })], 0],
  ])("%s", (_, points, want) => {
    expect(m.rangeBytes(points as SysPoint[], "diskRead")).toBe(want);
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
