import { expect, it } from "vitest";
import { compareVersions } from "./version";

it.each([
  ["1.1.0", "1.1.0", 0], ["1.10.0", "1.9.2", 1], ["1.1", "1.1.0", 0], ["1.1.0", "1.2.0", -1],
  ["v2.0.0", "1.9.9", 1], ["", "0.0.1", -1], ["1.2.x", "1.2.0", 0], ["1.2.0-beta", "1.2.0", 0],
])("%s vs %s", (a, b, want) => expect(compareVersions(a, b)).toBe(want));
