import { describe, expect, it } from "vitest";
import type { ActionRecord, Usage } from "../store/types";
import * as tl from "./timeline";

const usage = (id: string, over: Partial<Usage> = {}): Usage => ({
  id, name: id, kind: "app", iconPath: null, cpuSecs: 0, memByteSecs: 0, peakMemory: 0, diskRead: 0, diskWrite: 0, netIn: 0,
  netOut: 0, energyJ: 0, seconds: 0, ...over,
});
const record = (predictedBytes: number, freedBytes: number): ActionRecord => ({ t: 0, kind: "quit-group", target: "x", predictedBytes, freedBytes, summary: "" });

describe("biggest hogs", () => {
  it.each([
    ["cpu", usage("a", { cpuSecs: 5400 }), 5400, "1h 30m"],
    ["mem", usage("a", { memByteSecs: 2048, seconds: 0 }), 2048, "2 KB avg"],
    ["mem", usage("a", { memByteSecs: 4096, seconds: 2 }), 2048, "2 KB avg"],
    ["energy", usage("a", { energyJ: 3599 }), 3599, "3599 J"],
    ["energy", usage("a", { energyJ: 3600 }), 3600, "1.0 Wh"],
    ["disk", usage("a", { diskWrite: 1024 ** 3 }), 1024 ** 3, "1.00 GB"],
    ["net", usage("a", { netIn: 512, netOut: 512 }), 1024, "1 KB"],
  ] as const)("%s", (metric, u, value, text) => {
    expect(tl.rankValue(u, metric)).toBe(value);
    expect(tl.valueText(u, metric)).toBe(text);
  });
  it("ranks twelve, largest first, bars on the largest of them", () => {
    const rows = Array.from({ length: 15 }, (_, i) => usage(`g${i}`, { cpuSecs: i * 10 }));
    const hogs = tl.biggestHogs(rows, "cpu");
    expect(hogs.map((h) => h.usage.id)).toEqual(["g14", "g13", "g12", "g11", "g10", "g9", "g8", "g7", "g6", "g5", "g4", "g3"]);
    expect(hogs[0].fraction).toBe(1);
    expect(hogs[7].fraction).toBeCloseTo(70 / 140);
    expect(tl.biggestHogs([usage("z")], "net")[0].fraction).toBe(0);
    expect(tl.place(0)).toBe("01");
  });
});

describe("groups whose I/O counters could not be read", () => {
  const os = usage("os", { kind: "system", cpuSecs: 900, diskWrite: 0, netIn: 0 });
  const app = usage("app", { cpuSecs: 10, diskWrite: 2048, netIn: 1024 });
  const unread = new Set(["os"]);
  it.each([
    ["disk", ["app 2 KB", "os —"]],
    ["net", ["app 1 KB", "os —"]],
    ["cpu", ["os 15m", "app 10s"]],
  ] as const)("%s", (metric, want) => {
    const hogs = tl.biggestHogs([os, app], metric, unread);
    expect(hogs.map((h) => `${h.usage.id} ${tl.valueText(h.usage, metric, h.measured)}`)).toEqual(want);
  });
});

describe("groups never measured, running or gone", () => {
  // Another account's python3 that has exited: the frame no longer lists it, the history says
  // its counters were never read. Ours was read throughout, another only for part of the period.
  const theirs = usage("user:1001:exec:/usr/bin/python3", { seconds: 40, ioUnmeasuredSecs: 40, cpuSecs: 30 });
  const ours = usage("exec:/usr/bin/python3", { seconds: 40, ioUnmeasuredSecs: 0, diskWrite: 300 * 1024 ** 2, netIn: 50 * 1024 ** 2 });
  const partly = usage("exec:/usr/bin/make", { seconds: 40, ioUnmeasuredSecs: 10, diskWrite: 2048, netIn: 2048 });
  const older = usage("exec:/usr/bin/old", { seconds: 40, diskWrite: 1024, netIn: 1024 });
  it.each([
    ["disk", ["exec:/usr/bin/python3 300 MB", "exec:/usr/bin/make 2 KB", "exec:/usr/bin/old 1 KB", "user:1001:exec:/usr/bin/python3 —"]],
    ["net", ["exec:/usr/bin/python3 50.0 MB", "exec:/usr/bin/make 2 KB", "exec:/usr/bin/old 1 KB", "user:1001:exec:/usr/bin/python3 —"]],
    ["cpu", ["user:1001:exec:/usr/bin/python3 30s", "exec:/usr/bin/python3 0s", "exec:/usr/bin/make 0s", "exec:/usr/bin/old 0s"]],
  ] as const)("%s with none of them running", (metric, want) => {
    const hogs = tl.biggestHogs([theirs, ours, partly, older], metric, new Set());
    expect(hogs.map((h) => `${h.usage.id} ${tl.valueText(h.usage, metric, h.measured)}`)).toEqual(want);
  });
  it("what was kept before the history said so follows the frame while the group runs", () => {
    const hogs = tl.biggestHogs([older], "disk", new Set([older.id]));
    expect(tl.valueText(hogs[0].usage, "disk", hogs[0].measured)).toBe("—");
  });
});

describe("action records", () => {
  it("counts every record and a negative as nothing", () => {
    const list = Array.from({ length: 45 }, () => record(100, 10)).concat([record(100, -500)]);
    expect(tl.freedTotal(list)).toBe(450);
  });
  it.each([
    [record(0, 0), { expected: 0, measured: 0 }],
    [record(200, 100), { expected: 1, measured: 0.5 }],
    [record(100, 400), { expected: 0.25, measured: 1 }],
    [record(100, -50), { expected: 1, measured: 0 }],
  ])("bars %#", (r, want) => {
    expect(tl.recordBars(r)).toEqual(want);
  });
  it("charts today over the last day", () => {
    expect(["today", "24h", "7d", "30d"].map((p) => tl.historyRangeFor(p as tl.Period))).toEqual(["24h", "24h", "7d", "30d"]);
  });
});

it("ranks by energy only where the program measures it per app", () => {
  expect(tl.metricsFor(true).map((m) => m.label)).toEqual(["CPU TIME", "MEMORY", "ENERGY", "WRITES", "NETWORK"]);
  expect(tl.metricsFor(false).map((m) => m.label)).toEqual(["CPU TIME", "MEMORY", "WRITES", "NETWORK"]);
});
