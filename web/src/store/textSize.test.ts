import { describe, expect, it } from "vitest";
import { autoPercent, capZoomToWidth, stepTextSize, storedZoom } from "./textSize";
import { writeStored } from "../lib/safeStorage";

describe("text size", () => {
  it("auto follows the screen", () => {
    expect(autoPercent("auto", { width: 1920, scale: 1 })).toBe(130);
    expect(autoPercent("auto", { width: 2560, scale: 2 })).toBe(115);
    expect(autoPercent("auto", { width: 1440, scale: 2 })).toBe(100);
    expect(autoPercent("85")).toBe(85);
  });
  it("steps and stays at the ends", () => {
    const s = { width: 1920, scale: 1 };
    expect(stepTextSize("auto", 1, s)).toBe("150");
    expect(stepTextSize("auto", -1, s)).toBe("115");
    expect(stepTextSize("150", 1, s)).toBe("150");
    expect(stepTextSize("85", -1, s)).toBe("85");
  });
  it("caps to an 820-point layout", () => {
    expect(capZoomToWidth(130, 960, false)).toBe(117);
    expect(capZoomToWidth(130, 700, false)).toBe(100);
    expect(capZoomToWidth(130, 1066, false)).toBe(130);
    expect(capZoomToWidth(130, 960 / 1.17, true, 117)).toBe(117);
    expect(capZoomToWidth(NaN, 960, false)).toBe(100);
  });
  it("accepts stored zoom within 50..200", () => {
    for (const [raw, want] of [["40", null], ["250", null], ["50", 50], ["200", 200], ["abc", null], ["", null]] as const) {
      writeStored("brevolin.zoom", raw);
      expect(storedZoom()).toBe(want);
    }
  });
});
