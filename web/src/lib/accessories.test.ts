import { expect, it } from "vitest";
import type { BluetoothDevice } from "../store/types";
import { bluetoothCell, budMeters, deviceLine, lowestBattery } from "./accessories";

const dev = (d: Partial<BluetoothDevice>): BluetoothDevice => ({
  name: "x", kind: "other", connected: true, battery: null, left: null, right: null, case: null, vendor: null, ...d,
});

it("finds the lowest connected battery, ignoring the case and paired devices", () => {
  const buds = dev({ name: "Buds", kind: "headphones", left: 40, right: 12, case: 5 });
  const cases: [BluetoothDevice[], string | null, number | null][] = [
    [[buds], "Buds", 12],
    [[dev({ name: "Mouse", battery: 50, connected: false }), buds], "Buds", 12],
    [[dev({ name: "A", battery: 30 }), dev({ name: "B", battery: 30 })], "A", 30], // first on a tie
    [[dev({ name: "Case only", case: 3 })], null, null],
    [[], null, null],
  ];
  for (const [list, name, value] of cases) {
    const l = lowestBattery(list);
    expect(l?.device.name ?? null).toBe(name);
    expect(l?.value ?? null).toBe(value);
  }
  expect(budMeters(buds).map((m) => m.label)).toEqual(["Left", "Right", "Case"]);
});

it("writes the line under a device's name", () => {
  const cases: [Partial<BluetoothDevice>, string][] = [
    [{ vendor: "apple", kind: "other" }, "Apple"],
    [{ vendor: "logitech inc", kind: "mouse" }, "Logitech Inc · Mouse"],
    [{ vendor: null, kind: "headphones" }, "Headphones"],
    [{ vendor: "Apple", kind: "mouse", connected: false, battery: 50 }, "Apple · Mouse · last known"],
    [{ vendor: "Apple", kind: "mouse", connected: false }, "Apple · Mouse"],
    [{ kind: "other", connected: false, case: 20 }, "last known"],
  ];
  for (const [d, line] of cases) expect(deviceLine(dev(d))).toBe(line);
});

it.each([
  ["on", true, [], { value: "On", sub: "radio active" }],
  ["off", false, [], { value: "Off", sub: "turn it on in Settings" }],
  ["no adapter answering", null, [], null],
  ["a device connected without a power state", null, [dev({})], { value: "On", sub: "radio active" }],
  ["only paired devices without a power state", null, [dev({ connected: false })], { value: "—", sub: "state not reported" }],
])("the Bluetooth cell when %s", (_, powered, devices, want) => {
  expect(bluetoothCell({ powered: powered as boolean | null, devices })).toEqual(want);
});
