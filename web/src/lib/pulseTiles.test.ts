import { expect, it } from "vitest";
import { fetchesReport, liveWindow, rowOf, tileRows, type Arrived, type TileId } from "./pulseTiles";
import type { Config, SysPoint } from "../store/types";

const all: Arrived = { audio: true, bluetooth: true, ports: true };
const none: Arrived = { audio: false, bluetooth: false, ports: false };
const cfg = (pulseTiles: string[], hiddenScreens: string[] = []) => ({ pulseTiles, hiddenScreens }) as Pick<Config, "pulseTiles" | "hiddenScreens">;
const EVERY = ["cpu", "memory", "disk", "network", "gpu", "power", "thermals", "accessories", "audio"];

it.each<[string, Pick<Config, "pulseTiles" | "hiddenScreens"> | null, Arrived, TileId[][]]>([
  ["defaults before the settings, reports pending", null, none, [["cpu", "memory"], ["disk", "power", "thermals", "network"], ["needs", "ai", "most"], ["gpu", "today"]]],
  ["every tile, reports in", cfg(EVERY), all,
    [["cpu", "memory"], ["disk", "power", "thermals", "network"], ["needs", "ai", "most"], ["gpu", "audio", "accessories", "projects", "today"]]],
  ["the order of pulseTiles and the ids cpu and memory change nothing", cfg(["audio", "thermals", "disk"]), all,
    [["cpu", "memory"], ["disk", "thermals"], ["needs", "ai", "most"], ["audio", "projects", "today"]]],
  ["a hidden Processor screen keeps Memory alone in row 1", cfg(EVERY, ["cpu"]), none,
    [["memory"], ["disk", "power", "thermals", "network"], ["needs", "ai", "most"], ["gpu", "today"]]],
  ["hidden screens take their tiles; Needs you and Using the most stay", cfg(EVERY, ["cpu", "memory", "disk", "energy", "thermals", "network", "ai", "gpu", "audio", "accessories", "projects", "history"]), all,
    [["needs", "most"]]],
])("%s", (_, config, arrived, rows) => {
  expect(tileRows(config, arrived)).toEqual(rows);
});

it("fetches a report only while its tile is on", () => {
  expect(fetchesReport("audio", null)).toBe(false);
  expect(fetchesReport("audio", cfg(["audio"]))).toBe(true);
  expect(fetchesReport("audio", cfg(["audio"], ["audio"]))).toBe(false);
  expect(fetchesReport("bluetooth", cfg([]))).toBe(false);
  expect(fetchesReport("ports", cfg([]))).toBe(true);
  expect(fetchesReport("ports", cfg([], ["projects"]))).toBe(false);
  expect(rowOf("today")).toBe(4);
});

it("drops the leading idle points of the live window", () => {
  const pts = (cpus: number[]) => cpus.map((cpu, t) => ({ t, cpu }) as SysPoint);
  expect(liveWindow(pts([0, 0, 3, 0, 5])).map((p) => p.t)).toEqual([2, 3, 4]);
  expect(liveWindow(pts([0, 0, 0]))).toHaveLength(3);
  expect(liveWindow(pts(Array.from({ length: 200 }, () => 1)))).toHaveLength(150);
});
