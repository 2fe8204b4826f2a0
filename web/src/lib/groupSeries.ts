// A group's trail from `group_series` as chart points, and the span it covers.
import type { ChartPoint } from "../charts/chartMath";
import { formatDuration } from "../format/format";
import type { GroupSeries } from "../store/types";

const list = (v: unknown): number[] => (Array.isArray(v) ? (v as number[]) : []);

// `cpuDivisor` turns the answer's percent of one core into the user's scale before charting, so
// the value axis ticks fall on round figures of what it shows (100% of the machine, not 800).
export function seriesPoints(s: GroupSeries | null | undefined, cpuDivisor = 1): { cpu: ChartPoint[]; mem: ChartPoint[] } {
  const t = list(s?.t);
  const cpu = list(s?.cpu);
  const mem = list(s?.memory);
  const n = Math.min(t.length, cpu.length, mem.length);
  const out = { cpu: [] as ChartPoint[], mem: [] as ChartPoint[] };
  for (let i = 0; i < n; i++) {
    out.cpu.push({ t: t[i], v: [cpu[i] / Math.max(1, cpuDivisor)], hog: null });
    out.mem.push({ t: t[i], v: [mem[i]], hog: null });
  }
  return out;
}

export function seriesSpanText(s: GroupSeries | null | undefined): string {
  const t = list(s?.t);
  if (t.length < 2) return "minutes";
  return formatDuration((t[t.length - 1] - t[0]) / 1000);
}

const KIB = 1024;

// The unit the memory chart's ticks step in: the binary unit of its largest value, so a tick reads
// "2.0 GB" rather than the "1.9 GB" of two billion bytes.
export function memoryTickBase(points: readonly ChartPoint[]): number {
  let largest = 0;
  for (const p of points) if (Number.isFinite(p.v[0])) largest = Math.max(largest, p.v[0]);
  let base = 1;
  while (base * KIB <= largest && base < KIB ** 4) base *= KIB;
  return base;
}
