// The Timeline's rankings and sums, apart from drawing.
import { formatBytes, formatDuration } from "../format/format";
import type { ActionRecord, Usage } from "../store/types";
import { energyText, NOT_MEASURED } from "./hogRows";

export type Period = "today" | "24h" | "7d" | "30d";
export type Metric = "cpu" | "mem" | "energy" | "disk" | "net";

export const PERIODS: { value: Period; label: string }[] = [
  { value: "today", label: "TODAY" }, { value: "24h", label: "24H" }, { value: "7d", label: "7D" }, { value: "30d", label: "30D" },
];
export const METRICS: { value: Metric; label: string }[] = [
  { value: "cpu", label: "CPU TIME" }, { value: "mem", label: "MEMORY" }, { value: "energy", label: "ENERGY" },
  { value: "disk", label: "WRITES" }, { value: "net", label: "NETWORK" },
];

// The metrics to rank by: energy only where the program measures it per app.
export function metricsFor(energy: boolean): { value: Metric; label: string }[] {
  return energy ? METRICS : METRICS.filter((m) => m.value !== "energy");
}

export const HOGS_SHOWN = 12;
export const RECORDS_SHOWN = 30;

const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);

// Today is ranked from its own day but charted over the last 24 hours.
export const historyRangeFor = (p: Period): "24h" | "7d" | "30d" => (p === "7d" || p === "30d" ? p : "24h");

export function rankValue(u: Usage, m: Metric): number {
  switch (m) {
    case "cpu": return num(u.cpuSecs);
    case "mem": return num(u.memByteSecs) / Math.max(1, num(u.seconds));
    case "energy": return num(u.energyJ);
    case "disk": return num(u.diskWrite);
    case "net": return num(u.netIn) + num(u.netOut);
  }
}

// Writes and traffic are summed from the processes' I/O counters: a group whose counters could
// not be read (the OS's, another account's) has no such figure, only a sum of zeros.
const ioMetric = (m: Metric) => m === "disk" || m === "net";

export function valueText(u: Usage, m: Metric, measured = true): string {
  if (!measured && ioMetric(m)) return NOT_MEASURED;
  switch (m) {
    case "cpu": return formatDuration(num(u.cpuSecs));
    case "mem": return `${formatBytes(rankValue(u, m))} avg`;
    case "energy": return energyText(num(u.energyJ));
    default: return formatBytes(rankValue(u, m));
  }
}

export interface HogRow { usage: Usage; value: number; fraction: number; measured: boolean }

// A group none of whose seconds in the period had all its processes' I/O counters read, as the
// history kept it: it has no bytes to rank, whether or not it still runs.
export function ioNeverMeasured(u: Usage): boolean {
  const unread = num(u.ioUnmeasuredSecs);
  return unread > 0 && unread >= num(u.seconds);
}

// `unmeasured`: the ids of the running groups whose I/O counters cannot be read, as the frame
// says (the drawer's rule), for what was kept before the history said so. Either way such a
// group reads a dash and sorts with the idle ones.
export function biggestHogs(rows: readonly Usage[], m: Metric, unmeasured: ReadonlySet<string> = new Set()): HogRow[] {
  const ranked = rows
    .map((usage) => {
      const measured = !(ioMetric(m) && (unmeasured.has(usage.id) || ioNeverMeasured(usage)));
      return { usage, measured, value: measured ? rankValue(usage, m) : 0 };
    })
    .sort((a, b) => b.value - a.value)
    .slice(0, HOGS_SHOWN);
  const top = Math.max(1, ...ranked.map((r) => r.value));
  return ranked.map((r) => ({ ...r, fraction: Math.min(1, Math.max(0, r.value / top)) }));
}

export const place = (i: number) => String(i + 1).padStart(2, "0");

// Memory that grew after an action counts as nothing freed, never as a negative.
export const freed = (r: ActionRecord) => Math.max(0, num(r.freedBytes));

export function freedTotal(records: readonly ActionRecord[]): number {
  return records.reduce((a, r) => a + freed(r), 0);
}

export function recordBars(r: ActionRecord): { expected: number; measured: number } {
  const scale = Math.max(num(r.predictedBytes), freed(r), 1);
  return { expected: Math.max(0, num(r.predictedBytes)) / scale, measured: freed(r) / scale };
}
