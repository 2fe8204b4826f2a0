import { expect, it } from "vitest";
import { formatCpu } from "../format/format";
import { popoverTiles, topHogs, trail } from "./popoverTiles";
import type { Frame, Group, SysPoint } from "../store/types";

const GIB = 1024 ** 3;
const frame = (over: Record<string, unknown> = {}) =>
  ({
    system: {
      cpu: { total: 85 }, memory: { used: 7.5 * GIB, pressurePct: 30.4, pressure: "normal" },
      network: { inBps: 1_234_000 }, disk: { free: 10 * GIB - 1 }, gpu: null, power: null, ...over,
    },
  }) as unknown as Frame;

it("draws the six tiles with their values, units and accents", () => {
  const t = popoverTiles(frame(), []);
  expect(t.map((x) => [x.label, x.value, x.unit, x.route, x.accent])).toEqual([
    ["Processor", "85", "%", "cpu", true],
    ["RAM", "7.5", "GB", "memory", false],
    ["Pressure", "30", "%", "memory", false],
    ["Traffic", "1.23", "MB/s", "network", false],
    ["Storage", "10", "GB", "disk", true],
    ["Graphics", "—", "", "gpu", false],
  ]);
  expect(popoverTiles(frame(), [], "bits")[3].unit).toBe("Mb/s");
});

it("reads a GPU's load when one is reported, and draws no line of zeros without one", () => {
  const pts = [{ gpu: 0 }, { gpu: 0 }] as SysPoint[];
  expect(popoverTiles(frame(), pts)[5].trail).toEqual([]);
  const gpu = popoverTiles(frame({ gpu: { name: "Radeon", utilization: 0, memoryUsed: 0 } }), pts)[5];
  expect([gpu.value, gpu.unit, gpu.trail]).toEqual(["0", "%", [0, 0]]);
});

it.each([
  // level, charging → unit, accent
  [15, true, "% \u26A1\uFE0E", false],
  [20, false, "%", true],
  [21, false, "%", false],
])("battery at %i, charging %s", (level, charging, unit, accent) => {
  const p = popoverTiles(frame({ power: { level, charging } }), [])[5];
  expect([p.label, p.unit, p.accent, p.route]).toEqual(["Power", unit, accent, "energy"]);
});

it("keeps the last 45 points and draws a flat line below two", () => {
  const pts = Array.from({ length: 50 }, (_, i) => ({ cpu: i, netIn: i, netOut: 1 }) as SysPoint);
  expect(trail(pts.slice(0, 1), (p) => p.cpu)).toEqual([0, 0]);
  expect(trail(pts, (p) => p.cpu)).toHaveLength(45);
  expect(popoverTiles(frame(), pts)[3].trail[0]).toBe(6);
});

it("lists the five busiest apps, led by the one the verdict names (of equals the later), the rest of equals in frame order, and by the OS's own processes only when they use more", () => {
  const g = (id: string, cpu: number, kind = "app") => ({ id, cpu, kind }) as Group;
  const list = [g("a", 1), g("sys", 4, "system"), g("b", 5), g("c", 5), g("d", 0), g("e", 2), g("f", 3)];
  expect(topHogs(list).map((x) => x.id)).toEqual(["c", "b", "f", "e", "a"]);
  list[1] = g("sys", 99, "system");
  expect(topHogs(list).map((x) => x.id)).toEqual(["sys", "b", "c", "f", "e"]);
});

it("reads two full cores as 25% per computer of 8 cores and 200% per core", () => {
  expect(formatCpu(200, "mac", 8)).toBe("25%");
  expect(formatCpu(200, "core", 8)).toBe("200%");
});
