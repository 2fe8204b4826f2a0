import { describe, expect, it } from "vitest";
import { diskUse } from "./diskUse";

describe("disk use as df counts it", () => {
  // Figures from df -B1 on a disk with a root reserve: Used, Avail, Use%. The program's total is
  // Used + Avail and its free is Avail.
  it.each([
    [20_750_684_160, 81_994_215_424, "21%"],
    [13_631_488, 34_349_056, "29%"],
    [0, 1_000, "0%"],
    [1, 999_999, "1%"],
    [1_000, 0, "100%"],
  ])("used %d, available %d", (used, avail, percent) => {
    const u = diskUse({ total: used + avail, free: avail });
    expect([u.used, u.percent]).toEqual([used, percent]);
    expect(u.share).toBeCloseTo(used / (used + avail), 12);
  });

  it("an unread disk is no share, and free never counts past the total", () => {
    expect(diskUse(null)).toEqual({ used: 0, share: 0, percent: "0%" });
    expect(diskUse({ total: 0, free: 5 })).toEqual({ used: 0, share: 0, percent: "0%" });
    expect(diskUse({ total: 10, free: 50 }).used).toBe(0);
  });
});
