import { expect, it } from "vitest";
import type { Frame } from "../store/types";
import { ROUTE_TABLE } from "./routes";

const item = (route: string) => ROUTE_TABLE.flatMap((g) => g.items).find((i) => i.route === route)!;
const frame = { system: { sensors: { cpu: 59.6 } } } as unknown as Frame;

it.each([
  ["c", "60°"],
  ["f", "139°"],
])("the processor temperature beside Thermals follows the unit %s", (unit, want) => {
  expect(item("thermals").value!(frame, { temperatureUnit: unit as "c" | "f" })).toBe(want);
});
