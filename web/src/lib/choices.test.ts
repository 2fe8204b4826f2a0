import { expect, it } from "vitest";
import type { Frame } from "../store/types";
import { arranged, moved, toggled } from "./choices";
import { previewBar, READINGS, readingDetail, readingPreview } from "./menuBarReadings";

const GB = 1024 ** 3;
const frame = {
  system: {
    cpu: { total: 14.4 }, memory: { used: 10 * GB, total: 16 * GB, pressurePct: 38.2 }, network: { inBps: 1_234_000 },
    disk: { free: 64.4 * GB }, gpu: null, power: null, sensors: { cpu: 0, fans: [{ rpm: 1234.6 }] },
  },
  verdict: { reclaimableBytes: 1.2 * GB },
} as unknown as Frame;

it("orders chosen items first, toggles at the end and moves by swapping", () => {
  const keys = (list: string[]) => arranged(READINGS, list).map((x) => `${x.item.key}${x.on ? "*" : ""}`);
  expect(keys(["fan", "cpu", "nope", "cpu"]).slice(0, 4)).toEqual(["fan*", "cpu*", "memory", "pressure"]);
  let menuBar = toggled(toggled([], "fan", true), "cpu", true);
  expect(menuBar).toEqual(["fan", "cpu"]);
  menuBar = moved(menuBar, "cpu", -1)!;
  expect(menuBar).toEqual(["cpu", "fan"]);
  expect(moved(menuBar, "fan", 1)).toBeNull(); // "Move right" on the last saves nothing
  expect(moved(menuBar, "cpu", -1)).toBeNull();
  expect(toggled(menuBar, "cpu", false)).toEqual(["fan"]);
});

it("previews each reading from the frame, and leaves out what it lacks", () => {
  const cases: [string, string | null][] = [
    ["cpu", "CPU 14%"], ["memory", "RAM 63%"], ["pressure", "PRESSURE 38%"], ["network", "↓1.23 MB/s"],
    ["disk", "DISK 64 GB"], ["gpu", null], ["battery", null], ["temperature", null], ["fan", "1235 rpm"], ["reclaimable", "↺ 1.20 GB"],
  ];
  for (const [key, text] of cases) expect(readingPreview(key, frame)).toBe(text);
  expect(readingPreview("cpu", null)).toBeNull();
  expect(previewBar([], frame)).toBe("—");
  expect(previewBar(["battery"], frame)).toBe("—");
  expect(previewBar(["fan", "battery", "cpu"], frame)).toBe("1235 rpm  CPU 14%");
});

it("marks a reading's example as one where this computer gives it no value", () => {
  expect([readingDetail("cpu", frame), readingDetail("battery", frame), readingDetail("gpu", frame), readingDetail("cpu", null)])
    .toEqual(["CPU 14%", "e.g. 63%", "e.g. GPU 20%", "e.g. CPU 14%"]);
});

it("previews the temperature in the unit the status bar shows", () => {
  const warm = { ...frame, system: { ...frame.system, sensors: { cpu: 45, fans: [] } } } as unknown as Frame;
  expect(readingPreview("temperature", warm)).toBe("45°");
  expect(previewBar(["temperature"], warm, { temperatureUnit: "f" })).toBe("113°");
});

it("previews the download rate in the network unit the status bar draws", () => {
  expect(previewBar(["network"], frame, { networkUnit: "bits" })).toBe("↓9.87 Mb/s");
  expect(readingDetail("network", frame, { networkUnit: "bytes" })).toBe("↓1.23 MB/s");
});

it("never calls the startup disk an SSD, which it may not be", () => {
  expect(readingDetail("disk", null)).toBe("e.g. DISK 64 GB");
});
