// The menu-bar readings the user can pick, with what each would show for a frame.
import { formatBytes, formatDegrees, formatRate, type RateUnit, type TemperatureUnit } from "../format/format";
import type { Frame } from "../store/types";

// The user's units the status bar draws its readings in, so the preview draws them alike.
export interface PreviewUnits { temperatureUnit?: TemperatureUnit; networkUnit?: RateUnit }

export interface Reading { key: string; label: string; example: string; preview: (f: Frame, units: PreviewUnits) => string | null }

const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const whole = (v: number) => v.toFixed(0);

export const READINGS: Reading[] = [
  { key: "cpu", label: "CPU", example: "CPU 14%", preview: (f) => (finite(f.system?.cpu?.total) ? `CPU ${whole(f.system.cpu.total)}%` : null) },
  {
    key: "memory", label: "RAM", example: "RAM 62%",
    preview: (f) => {
      const m = f.system?.memory;
      return m && finite(m.used) && finite(m.total) && m.total > 0 ? `RAM ${whole((m.used / m.total) * 100)}%` : null;
    },
  },
  { key: "pressure", label: "Memory pressure", example: "PRESSURE 38%", preview: (f) => (finite(f.system?.memory?.pressurePct) ? `PRESSURE ${whole(f.system.memory.pressurePct)}%` : null) },
  {
    key: "network", label: "Network download", example: "↓1.2 MB/s",
    preview: (f, u) => (finite(f.system?.network?.inBps) ? `↓${formatRate(f.system.network.inBps, u.networkUnit ?? "bytes")}` : null),
  },
  // "DISK", not "SSD": the startup disk may well spin.
  { key: "disk", label: "Free disk space", example: "DISK 64 GB", preview: (f) => (finite(f.system?.disk?.free) ? `DISK ${formatBytes(f.system.disk.free, 0)}` : null) },
  { key: "gpu", label: "GPU", example: "GPU 20%", preview: (f) => (f.system?.gpu && finite(f.system.gpu.utilization) ? `GPU ${whole(f.system.gpu.utilization)}%` : null) },
  { key: "battery", label: "Battery", example: "63%", preview: (f) => (f.system?.power && finite(f.system.power.level) ? `${whole(f.system.power.level)}%` : null) },
  {
    key: "temperature", label: "Processor temperature", example: "54°",
    preview: (f, u) => {
      const c = f.system?.sensors?.cpu;
      return finite(c) && c !== 0 ? formatDegrees(c, u.temperatureUnit ?? "c") : null;
    },
  },
  {
    key: "fan", label: "Fan speed", example: "1,200 rpm",
    preview: (f) => {
      const fan = f.system?.sensors?.fans?.[0];
      return fan && finite(fan.rpm) ? `${Math.round(fan.rpm)} rpm` : null;
    },
  },
  {
    key: "reclaimable", label: "Memory you could free", example: "↺ 1.2 GB",
    preview: (f) => (finite(f.verdict?.reclaimableBytes) && f.verdict.reclaimableBytes > 0 ? `↺ ${formatBytes(f.verdict.reclaimableBytes)}` : null),
  },
];

const BY_KEY = new Map(READINGS.map((r) => [r.key, r] as [string, Reading]));

export function readingPreview(key: string, frame: Frame | null, units: PreviewUnits = {}): string | null {
  const r = BY_KEY.get(key);
  return r && frame ? r.preview(frame, units) : null;
}

// A reading's line in Preferences: what it would show now, or, when this computer gives it no
// value (no battery, no sensors, nothing to free), its example marked as one, so the example is
// never read as a measurement.
export function readingDetail(key: string, frame: Frame | null, units: PreviewUnits = {}): string {
  return readingPreview(key, frame, units) ?? `e.g. ${BY_KEY.get(key)?.example ?? ""}`;
}

// The preview bar: the chosen readings that have a value, two spaces apart.
export function previewBar(menuBar: readonly string[], frame: Frame | null, units: PreviewUnits = {}): string {
  const parts = menuBar.map((k) => readingPreview(k, frame, units)).filter((p): p is string => p !== null);
  return parts.length > 0 ? parts.join("  ") : "—";
}
