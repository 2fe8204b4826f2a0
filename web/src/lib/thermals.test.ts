import { describe, expect, it } from "vitest";
import type { SensorPart } from "../store/types";
import { axisTop, summarize, valueTicks } from "../charts/chartMath";
import type { SysPoint } from "../store/types";
import * as th from "./thermals";

const part = (key: string, label: string, hottest: number | null, state: SensorPart["state"], limit = 105): SensorPart => ({
  key, label, hottest, average: hottest, sensors: 1, warmAt: 75, hotAt: 95, limit, state,
});
const c = (v: number) => `${v.toFixed(0)}°C`;
const f = (v: number) => `${((v * 9) / 5 + 32).toFixed(0)}°F`;
const OS = "Debian GNU/Linux";

describe("headline", () => {
  it.each([
    ["no report yet", null, "nominal", { tone: null, word: null, title: "Reading sensors…" }],
    ["serious with every part cool", [part("cpu-p", "Performance cores", 50, "cool")], "serious",
      { tone: "critical", word: "Throttling", title: "Your computer is hot enough to slow down",
        body: `Performance cores are at 50°C. ${OS} is slowing your computer down to cool it. Closing heavy apps helps it cool.` }],
    ["a hot battery beats a warm GPU", [part("gpu", "Graphics", 80, "warm"), part("battery", "Battery", 43, "hot", 45)], "nominal",
      { tone: "critical", word: "Hot", title: "Battery is running hot", body: `43°C, close to the 45°C limit. ${OS} isn't slowing anything down.` }],
    ["warm graphics", [part("gpu", "Graphics", 80, "warm"), part("cpu-p", "Performance cores", 60, "cool")], "fair",
      { tone: "warning", word: "Warm", title: "Graphics are warm", body: `80°C, well below the 105°C limit. ${OS} has started managing heat, but nothing is slowed yet.` }],
    ["the battery alone", [part("battery", "Battery", 30, "cool", 45), part("gpu", "Graphics", null, "idle")], "nominal",
      { tone: "good", word: "Normal", title: "Your computer is running cool", body: `${OS} isn't slowing anything down.` }],
    ["cool", [part("cpu-p", "Performance cores", 52, "cool"), part("ssd", "Storage", 60, "cool", 85)], "nominal",
      { tone: "good", title: "Your computer is running cool",
        body: `The warmest part is the storage at 60°C. The chip is built to run up to about 85°C. ${OS} isn't slowing anything down.` }],
  ])("%s", (_, parts, thermal, want) => {
    expect(th.headline(parts as SensorPart[] | null, thermal as string, c, OS)).toMatchObject(want);
  });
  it("speaks Fahrenheit", () => {
    expect(th.headline([part("cpu-p", "Performance cores", 45, "cool")], "nominal", f, OS).body).toMatch(/at 113°F\./);
  });
});

describe("pieces", () => {
  it("picks the warmest part without the battery", () => {
    expect(th.warmestPart([part("battery", "Battery", 44, "hot"), part("gpu", "Graphics", 40, "cool")])?.key).toBe("gpu");
    expect(th.warmestPart([part("gpu", "Graphics", null, "idle")])).toBeNull();
  });
  it.each([
    [null, "Reading sensors…"],
    [{ cpu: null, gpu: null, soc: null, ssd: null, battery: null, hottest: null, fans: [], sensorCount: 12 }, "12 sensors · fanless"],
    [{ cpu: null, gpu: null, soc: null, ssd: null, battery: null, hottest: null, fans: [{ index: 0, rpm: 0, min: 0, max: 0 }], sensorCount: 3 }, "3 sensors · 1 fan"],
    [{ cpu: null, gpu: null, soc: null, ssd: null, battery: null, hottest: null, fans: [], sensorCount: 0 }, "No sensors read"],
  ])("subtitle %#", (summary, want) => {
    expect(th.thermalsSubtitle(summary)).toBe(want);
  });
  it("fan share never divides by a missing maximum", () => {
    expect(th.fanShare(1200, 0)).toBe(0);
    expect(th.fanShare(1200, 2400)).toBe(0.5);
    expect(th.fanShare(NaN, 2400)).toBe(0);
  });
  it("meters light by temperature and colour by the cell's own temperature", () => {
    const m = th.partMeter(62.5, { warmAt: 75, hotAt: 95, limit: 105 }, 30);
    expect(m.filter((x) => x.lit)).toHaveLength(15);
    expect(m[0].color).toBe("var(--glacier)");
    expect(m[20].color).toBe("var(--warning)");
    expect(m[29].color).toBe("var(--critical)");
    expect(th.partMeter(null, { warmAt: 75, hotAt: 95, limit: 105 }, 20).some((x) => x.lit)).toBe(false);
    // A limit at or below the floor lights nothing rather than dividing by zero.
    expect(th.partMeter(50, { warmAt: 10, hotAt: 15, limit: 20 }, 20).every((x) => !x.lit)).toBe(true);
  });
  it("fills the grid to whole rows of four", () => {
    expect([4, 5, 6, 7, 8].map(th.emptyPlaces)).toEqual([0, 3, 2, 1, 0]);
  });
});

describe("processor temperature chart", () => {
  const at = (t: number, cpuTemp: number) => ({ t, cpuTemp, topCpu: ["Firefox", 30] }) as unknown as SysPoint;
  const points = [at(1, 0), at(2, 40), at(3, 65), at(4, 52)];
  // The ticks the chart draws for its points, as their axis labels.
  const labels = (unit: "c" | "f") => {
    const data = th.temperatureChartPoints(points, unit);
    return valueTicks(axisTop(summarize(data, false))).map(th.axisDegrees);
  };
  it.each([
    ["c", ["0°", "50°"]],
    ["f", ["0°", "100°"]],
  ])("puts round ticks in the unit shown (%s)", (unit, want) => {
    expect(labels(unit as "c" | "f")).toEqual(want);
  });
  it("draws the readings in the unit shown, leaving out points without one", () => {
    expect(th.temperatureChartPoints(points, "f").map((p) => [p.v[0], p.hog])).toEqual([[104, "Firefox"], [149, "Firefox"], [125.6, "Firefox"]]);
  });
});
