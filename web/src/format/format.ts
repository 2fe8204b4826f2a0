// Every figure the page shows goes through these, so an amount reads the same on every screen.
// Rounding is toFixed's: for non-negative values an exact half rounds up and trailing zeros stay.

const KB = 1024;
const MB = KB * 1024;
const GB = MB * 1024;
const TB = GB * 1024;

// Outside figures can be NaN or Infinity; showing "NaN B" helps nobody.
function finite(v: number): number {
  return Number.isFinite(v) ? v : 0;
}

function autoDecimals(scaled: number): number {
  return scaled >= 100 ? 0 : scaled >= 10 ? 1 : 2;
}

export function splitBytes(bytes: number, decimals?: number): [string, string] {
  const b = Math.max(0, finite(bytes));
  if (b >= TB) return [(b / TB).toFixed(decimals ?? autoDecimals(b / TB)), "TB"];
  if (b >= GB) return [(b / GB).toFixed(decimals ?? autoDecimals(b / GB)), "GB"];
  if (b >= MB) return [(b / MB).toFixed(b >= 100 * MB ? 0 : 1), "MB"];
  if (b >= KB) return [(b / KB).toFixed(0), "KB"];
  return [b.toFixed(0), "B"];
}

export function formatBytes(bytes: number, decimals?: number): string {
  const [n, u] = splitBytes(bytes, decimals);
  return `${n} ${u}`;
}

export type RateUnit = "bytes" | "bits";
const BYTE_UNITS = ["B/s", "KB/s", "MB/s", "GB/s"];
const BIT_UNITS = ["b/s", "Kb/s", "Mb/s", "Gb/s"];

export function splitRate(bytesPerSec: number, unit: RateUnit = "bytes"): [string, string] {
  const units = unit === "bits" ? BIT_UNITS : BYTE_UNITS;
  let v = Math.max(0, finite(bytesPerSec)) * (unit === "bits" ? 8 : 1);
  let i = 0;
  while (v >= 1000 && i < units.length - 1) {
    v /= 1000;
    i++;
  }
  const d = i === 0 || v >= 100 ? 0 : v >= 10 ? 1 : 2;
  return [v.toFixed(d), units[i]];
}

export function formatRate(bytesPerSec: number, unit: RateUnit = "bytes"): string {
  const [n, u] = splitRate(bytesPerSec, unit);
  return `${n} ${u}`;
}

export function formatPercent(value: number, decimals = 0): string {
  const v = finite(value);
  if (decimals === 0 && v > 0 && v < 1) return "<1%";
  return `${v.toFixed(decimals)}%`;
}

export function formatCpu(value: number, scale: "mac" | "core" = "mac", cores = 8): string {
  const v = finite(value);
  const share = scale === "core" ? v : v / Math.max(1, finite(cores));
  if (share < 0.05) return "0%";
  if (share < 10) return `${share.toFixed(1)}%`;
  return `${share.toFixed(0)}%`;
}

export function formatWatts(watts: number): string {
  const w = Math.abs(finite(watts));
  if (w < 0.01) return "0 W";
  if (w < 1) return `${(w * 1000).toFixed(0)} mW`;
  return `${w.toFixed(1)} W`;
}

export function formatDuration(seconds: number): string {
  const s = Math.max(0, Math.floor(finite(seconds)));
  const d = Math.floor(s / 86400);
  const h = Math.floor((s % 86400) / 3600);
  const m = Math.floor((s % 3600) / 60);
  if (d > 0) return h > 0 ? `${d}d ${h}h` : `${d}d`;
  if (h > 0) return m > 0 ? `${h}h ${m}m` : `${h}h`;
  if (m > 0) return `${m}m`;
  return `${s}s`;
}

export function formatMinutes(minutes: number): string {
  const total = Math.max(0, Math.floor(finite(minutes)));
  if (total >= 60) return `${Math.floor(total / 60)}h ${total % 60}m`;
  return `${total}m`;
}

export function formatAgo(t: number, now: number = Date.now()): string {
  const secs = (now - finite(t)) / 1000;
  if (secs < 45) return "just now";
  return `${formatDuration(secs)} ago`;
}

let clockFmt: Intl.DateTimeFormat | null = null;
let dateFmt: Intl.DateTimeFormat | null = null;

export function formatClock(t: number, withDate = false): string {
  const date = new Date(finite(t));
  clockFmt ??= new Intl.DateTimeFormat(undefined, { hour: "numeric", minute: "2-digit" });
  const time = clockFmt.format(date);
  if (!withDate) return time;
  dateFmt ??= new Intl.DateTimeFormat(undefined, { weekday: "short", day: "numeric", month: "short" });
  return `${dateFmt.format(date)}, ${time}`;
}

export function formatUsd(dollars: number): string {
  const v = finite(dollars);
  if (v < 0.01) return "$0";
  if (v < 10) return `$${v.toFixed(2)}`;
  return `$${v.toFixed(0)}`;
}

export function formatTokens(count: number): string {
  const v = finite(count);
  if (v >= 1e9) return `${(v / 1e9).toFixed(1)}B`;
  if (v >= 1e6) return `${(v / 1e6).toFixed(1)}M`;
  if (v >= 1e3) return `${(v / 1e3).toFixed(1)}K`;
  return Math.round(v).toString();
}

export type TemperatureUnit = "c" | "f";

// Degrees in the unit the user picked; every temperature is drawn and counted in it.
export function inTemperatureUnit(celsius: number, unit: TemperatureUnit = "c"): number {
  const c = finite(celsius);
  return unit === "f" ? (c * 9) / 5 + 32 : c;
}

export function formatTemperature(celsius: number, unit: TemperatureUnit = "c"): string {
  return `${inTemperatureUnit(celsius, unit).toFixed(0)}°${unit === "f" ? "F" : "C"}`;
}

// The short form with the degree sign alone ("139°"), in the user's unit.
export function formatDegrees(celsius: number, unit: TemperatureUnit = "c"): string {
  return `${inTemperatureUnit(celsius, unit).toFixed(0)}°`;
}
