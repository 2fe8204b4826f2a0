import { expect, it } from "vitest";
import type { Frame } from "../store/types";
import { ROUTE_TABLE } from "./routes";

const item = (route: string) => ROUTE_TABLE.flatMap((g) => g.items).find((i) => i.route === route)!;
const frame = { system: { sensors: { cpu: 59.6 }, network: { inBps: 455 } } } as unknown as Frame;

it.each([
  ["c", "60°"],
  ["f", "139°"],
])("the processor temperature beside Thermals follows the unit %s", (unit, want) => {
  expect(item("thermals").value!(frame, { temperatureUnit: unit as "c" | "f", networkUnit: "bytes" })).toBe(want);
});

it.each([
  ["bytes", "455 B/s"],
  ["bits", "3.64 Kb/s"],
])("the download rate beside Traffic follows the network unit %s", (unit, want) => {
  expect(item("network").value!(frame, { temperatureUnit: "c", networkUnit: unit as "bytes" | "bits" })).toBe(want);
});
