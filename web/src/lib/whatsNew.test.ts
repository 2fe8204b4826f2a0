import { expect, it } from "vitest";
import { entriesToShow, hasEntries, majorMinor } from "./whatsNew";

it("shows a version's entries once, comparing parts as numbers", () => {
  const cases: [string, string, string | null][] = [
    ["1.1.3", "1.1.0", null],
    ["1.1.0", "1.0.9", "1.1"],
    ["1.9.0", "1.10", null],
    ["1.2.0", "", null], // no entries for 1.2
    ["1.1.0", "", "1.1"],
    ["1.1.0", "1.1.0", null],
  ];
  for (const [current, seen, shown] of cases) expect(entriesToShow(current, seen)?.version ?? null).toBe(shown);
  expect(entriesToShow("1.1.0", "")?.entries.map((e) => e.route)).toEqual(["settings", "thermals", "overview"]);
  expect(majorMinor("1.1.0")).toBe("1.1");
  expect([hasEntries("1.1.7"), hasEntries("1.2.0")]).toEqual([true, false]);
});
