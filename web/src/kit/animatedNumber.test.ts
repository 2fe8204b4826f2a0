import { expect, it } from "vitest";
import { parseAnimatable, writeNumber } from "./animatedNumber";

it.each([
  ["1,234.5", { value: 1234.5, decimals: 1, grouped: true }],
  ["12", { value: 12, decimals: 0, grouped: false }],
  ["-3.25", { value: -3.25, decimals: 2, grouped: false }],
  ["—", null], ["<1%", null], ["12%", null], ["1,23", null], [".5", null],
])("%s", (text, want) => expect(parseAnimatable(text)).toEqual(want));

it("keeps decimals while running", () => {
  expect(writeNumber(3, { value: 0, decimals: 2, grouped: false })).toBe("3.00");
});
