// A group's trail from `group_series` as chart points, and the span it covers.
import type { ChartPoint } from "../charts/chartMath";
import { formatDuration } from "../format/format";
import type { GroupSeries } from "../store/types";

const list = (v: unknown): number[] => (Array.isArray(v) ? (v as number[]) : []);

export function seriesPoints(s: GroupSeries | null | undefined): { cpu: ChartPoint[]; mem: ChartPoint[] } {
  const t = list(s?.t);
  const cpu = list(s?.cpu);
  const mem = list(s?.memory);
  const n = Math.min(t.length, cpu.length, mem.length);
  const out = { cpu: [] as ChartPoint[], mem: [] as ChartPoint[] };
  for (let i = 0; i < n; i++) {
    out.cpu.push({ t: t[i], v: [cpu[i]], hog: null });
    out.mem.push({ t: t[i], v: [mem[i]], hog: null });
  }
  return out;
}

export function seriesSpanText(s: GroupSeries | null | undefined): string {
  const t = list(s?.t);
  if (t.length < 2) return "minutes";
  return formatDuration((t[t.length - 1] - t[0]) / 1000);
}
