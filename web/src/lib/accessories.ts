// What the Accessories page works out from a Bluetooth report.
import type { BluetoothDevice, BluetoothReport } from "../store/types";
import { SETTINGS_APP } from "./words";

const present = (v: number | null | undefined): v is number => typeof v === "number" && Number.isFinite(v);

export interface Lowest { device: BluetoothDevice; value: number }

// The case does not count: it is charging the buds, not in use.
export function lowestBattery(devices: readonly BluetoothDevice[]): Lowest | null {
  let best: Lowest | null = null;
  for (const d of devices) {
    if (!d.connected) continue;
    const levels = [d.battery, d.left, d.right].filter(present);
    if (levels.length === 0) continue;
    const value = Math.min(...levels);
    if (!best || value < best.value) best = { device: d, value };
  }
  return best;
}

const capitalise = (text: string) => text.replace(/(^|\s)(\p{Ll})/gu, (_m, sp: string, c: string) => sp + c.toUpperCase());

export function hasAnyLevel(d: BluetoothDevice): boolean {
  return [d.battery, d.left, d.right, d.case].some(present);
}

// "Apple · Headphones", then " · last known" for a remembered level of a device not connected.
export function deviceLine(d: BluetoothDevice): string {
  const parts = [d.vendor, d.kind === "other" ? null : d.kind].filter((p): p is string => !!p && p.trim() !== "");
  const line = parts.map(capitalise).join(" · ");
  if (d.connected || !hasAnyLevel(d)) return line;
  return line ? `${line} · last known` : "last known";
}

export interface Meter { label: "Left" | "Right" | "Case"; value: number }

export function budMeters(d: BluetoothDevice): Meter[] {
  const out: Meter[] = [];
  if (present(d.left)) out.push({ label: "Left", value: d.left });
  if (present(d.right)) out.push({ label: "Right", value: d.right });
  if (present(d.case)) out.push({ label: "Case", value: d.case });
  return out;
}

export const isLow = (value: number) => value <= 15;

// The Bluetooth cell, or none when no adapter answered (no power state and no device): then
// there is no radio to call on or off. Without a power state, a connected device still shows
// the radio is on.
export function bluetoothCell(r: Pick<BluetoothReport, "powered" | "devices">): { value: string; sub: string } | null {
  if (r.powered === false) return { value: "Off", sub: `turn it on in ${SETTINGS_APP}` };
  if (r.powered === true || r.devices.some((d) => d.connected)) return { value: "On", sub: "radio active" };
  return r.devices.length ? { value: "—", sub: "state not reported" } : null;
}
