import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import * as f from "./format";

const MB = 1024 * 1024;
const GB = MB * 1024;

describe("bytes", () => {
  it.each([
    [0, undefined, "0 B"], [999, undefined, "999 B"], [1023, undefined, "1023 B"], [1024, undefined, "1 KB"],
    [1536, undefined, "2 KB"], [1048575, undefined, "1024 KB"], [MB, undefined, "1.0 MB"],
    [157286400, undefined, "150 MB"], [1.5 * GB, undefined, "1.50 GB"], [15 * GB, undefined, "15.0 GB"],
    [150 * GB, undefined, "150 GB"], [15 * GB, 0, "15 GB"], [512 * MB, 0, "512 MB"], [5.5 * MB, 0, "5.5 MB"],
    [100 * MB - 1000, undefined, "100.0 MB"], [100 * MB, undefined, "100 MB"], [2 * GB * 1024, undefined, "2.00 TB"],
    [NaN, undefined, "0 B"], [-5, undefined, "0 B"],
  ])("%s (%s) -> %s", (b, d, want) => expect(f.formatBytes(b, d)).toBe(want));
  it("splits", () => expect(f.splitBytes(MB)).toEqual(["1.0", "MB"]));
  // The table the program's own byte formatter is tested on: a native sentence and the figure
  // beside it read the same at every size.
  const shared = JSON.parse(readFileSync(new URL("../../../tests/fixtures/byte_texts.json", import.meta.url), "utf8")) as [number, string][];
  it.each(shared)("as the program writes it: %s -> %s", (b, want) => expect(f.formatBytes(b)).toBe(want));
});

describe("rates", () => {
  it.each([
    [0, "bytes", "0 B/s"], [999, "bytes", "999 B/s"], [1000, "bytes", "1.00 KB/s"], [12345, "bytes", "12.3 KB/s"],
    [250000, "bytes", "250 KB/s"], [125000, "bits", "1.00 Mb/s"], [5e12, "bytes", "5000 GB/s"], [Infinity, "bytes", "0 B/s"],
  ] as const)("%s %s -> %s", (v, u, want) => expect(f.formatRate(v, u)).toBe(want));
});

describe("small formatters", () => {
  it.each([
    [f.formatPercent(0), "0%"], [f.formatPercent(0.4), "<1%"], [f.formatPercent(0.4, 1), "0.4%"],
    [f.formatPercent(37), "37%"], [f.formatPercent(99.5), "100%"],
    [f.formatCpu(24, "mac", 8), "3.0%"], [f.formatCpu(24, "core", 8), "24%"], [f.formatCpu(24, "mac", 0), "24%"],
    [f.formatCpu(0.3, "mac", 8), "0%"],
    [f.formatWatts(-8.4), "8.4 W"], [f.formatWatts(0.005), "0 W"], [f.formatWatts(0.45), "450 mW"],
    [f.formatDuration(0), "0s"], [f.formatDuration(59), "59s"], [f.formatDuration(60), "1m"], [f.formatDuration(3600), "1h"],
    [f.formatDuration(3660), "1h 1m"], [f.formatDuration(90000), "1d 1h"], [f.formatDuration(172800), "2d"],
    [f.formatDuration(-5), "0s"], [f.formatDuration(60.9), "1m"],
    [f.formatMinutes(120), "2h 0m"], [f.formatMinutes(59), "59m"],
    [f.formatAgo(1_000_000 - 44_000, 1_000_000), "just now"], [f.formatAgo(1_000_000 - 45_000, 1_000_000), "45s ago"],
    [f.formatUsd(0.001), "$0"], [f.formatUsd(4.2), "$4.20"], [f.formatUsd(9.999), "$10.00"], [f.formatUsd(10), "$10"],
    [f.formatTokens(950), "950"], [f.formatTokens(1200), "1.2K"], [f.formatTokens(999999), "1000.0K"],
    [f.formatTokens(4.1e6), "4.1M"], [f.formatTokens(1e9), "1.0B"],
    [f.formatTemperature(51), "51°C"], [f.formatTemperature(51, "f"), "124°F"],
  ])("%s", (got, want) => expect(got).toBe(want));
});

describe("clock", () => {
  it("uses the locale's shape", () => {
    const t = new Date(2025, 1, 3, 21, 5).getTime();
    expect(f.formatClock(t)).toMatch(/9:05\s?PM|21:05/);
    expect(f.formatClock(t, true)).toMatch(/Mon.*3.*Feb|Feb.*3/);
  });
});
