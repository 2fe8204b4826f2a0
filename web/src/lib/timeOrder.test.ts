import { describe, expect, it } from "vitest";
import { inTimeOrder } from "./timeOrder";

const pts = (...t: number[]) => t.map((t) => ({ t }));
const times = (l: { t: number }[]) => l.map((p) => p.t);

describe("points as a time axis draws them", () => {
  it("keeps a list whose times run forward as it is", () => {
    const l = pts(1, 2, 2, 5);
    expect(inTimeOrder(l)).toBe(l);
    expect(inTimeOrder([])).toEqual([]);
  });
  it.each([
    ["set back two hours: the line goes on from the newest samples", pts(7_201_000, 7_203_000, 1000, 3000), [1000, 3000]],
    ["set back 30 s: the samples before the step that it did not go back past stay", pts(10, 40, 60, 70, 41, 50), [10, 40, 41, 50]],
    ["set back twice", pts(100, 200, 50, 60, 10, 20), [10, 20]],
  ])("%s", (_, l, want) => expect(times(inTimeOrder(l))).toEqual(want));
});
