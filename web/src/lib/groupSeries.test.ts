import { describe, expect, it } from "vitest";
import { memoryTickBase, seriesPoints } from "./groupSeries";

describe("group series", () => {
  it("charts the processor on the user's scale and stops at the shortest list", () => {
    const p = seriesPoints({ t: [1, 2, 3], cpu: [800, 400, 5], memory: [10, 20] }, 8);
    expect(p.cpu.map((x) => x.v[0])).toEqual([100, 50]);
    expect(p.mem.map((x) => x.v[0])).toEqual([10, 20]);
    expect(seriesPoints(null).cpu).toEqual([]);
  });
  it.each([
    [[], 1],
    [[900], 1],
    [[300 * 1024 ** 2], 1024 ** 2],
    [[1024 ** 3 - 1, 2e9], 1024 ** 3],
    [[NaN, 5 * 1024], 1024],
  ])("ticks of %j step in %d bytes", (values, base) => {
    expect(memoryTickBase(values.map((v, i) => ({ t: i, v: [v], hog: null })))).toBe(base);
  });
});
