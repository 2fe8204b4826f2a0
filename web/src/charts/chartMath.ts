// The numeric rules of the charts, apart from drawing, so they can be checked on their own.

export interface ChartPoint { t: number; v: number[]; hog: string | null }

export const MAX_POINTS = 300;

const sum = (v: number[]) => v.reduce((a, b) => a + (Number.isFinite(b) ? b : 0), 0);
const val = (v: number[], i: number) => (Number.isFinite(v[i]) ? v[i] : 0);

export function downsample(points: ChartPoint[], max = MAX_POINTS): ChartPoint[] {
  const n = points.length;
  if (n <= max) return points;
  let peak = 0;
  let peakSum = -Infinity;
  for (let i = 0; i < n; i++) {
    const s = sum(points[i].v);
    if (s > peakSum) { peakSum = s; peak = i; }
  }
  const size = n / max;
  const out: ChartPoint[] = [];
  for (let k = 0; k < max; k++) {
    const start = Math.floor(k * size);
    const end = Math.min(n, Math.floor((k + 1) * size));
    if (end <= start) continue;
    if (peak >= start && peak < end) { out.push(points[peak]); continue; }
    const bucket = points.slice(start, end);
    const series = bucket[0].v.length;
    const v = new Array<number>(series).fill(0);
    for (const p of bucket) for (let s = 0; s < series; s++) v[s] += val(p.v, s);
    for (let s = 0; s < series; s++) v[s] /= bucket.length;
    out.push({ t: bucket[Math.floor(bucket.length / 2)].t, v, hog: commonestHog(bucket) });
  }
  return out;
}

// The name seen most often; on a tie the one that first appeared earliest. "—" names nobody.
function commonestHog(bucket: ChartPoint[]): string | null {
  const counts = new Map<string, number>();
  for (const p of bucket) {
    if (p.hog == null || p.hog === "—") continue;
    counts.set(p.hog, (counts.get(p.hog) ?? 0) + 1);
  }
  let best: string | null = null;
  let bestCount = 0;
  // A Map iterates in first-insertion order, so strictly greater keeps the earliest on a tie.
  for (const [name, c] of counts) {
    if (c > bestCount) { best = name; bestCount = c; }
  }
  return best;
}

export interface Summary {
  values: number[]; now: number; average: number; peakIndex: number; peak: number; largest: number; p95: number;
}

export function summarize(points: ChartPoint[], stack: boolean): Summary {
  const values = points.map((p) => (stack ? sum(p.v) : val(p.v, 0)));
  const count = values.length;
  const now = count ? values[count - 1] : 0;
  const average = count ? values.reduce((a, b) => a + b, 0) / count : 0;
  let peakIndex = 0;
  for (let i = 1; i < count; i++) if (values[i] > values[peakIndex]) peakIndex = i;
  let largest = 0;
  if (stack) largest = Math.max(0, ...values);
  else for (const p of points) for (let s = 0; s < p.v.length; s++) largest = Math.max(largest, val(p.v, s));
  // The body of the data, for the spike rule: every series counts, so a second series that runs
  // steadily above the first (writes above reads) is not taken for a spike and cut off.
  const body = stack ? values : points.map((p) => p.v.reduce((a, _, s) => Math.max(a, val(p.v, s)), 0));
  const sorted = [...body].sort((a, b) => a - b);
  const idx = Math.floor(0.95 * count);
  const p95 = idx < count ? sorted[idx] : largest;
  return { values, now, average, peakIndex, peak: count ? values[peakIndex] : 0, largest, p95 };
}

// The figure shown beside a chart, as the chart sums it, and the time it was read.
export interface Current { v: number; t: number }
export interface Peak { value: number; t: number; hog: string | null }

// The highest of the drawn points and the figure beside the chart: the points may end a sample
// before the figure, and a peak that reads below the figure next to it is no peak.
export function peakOf(points: ChartPoint[], s: Pick<Summary, "peak" | "peakIndex">, current?: Current): Peak | null {
  const drawn = points.length ? { value: s.peak, t: points[s.peakIndex].t, hog: points[s.peakIndex].hog } : null;
  const now = current && Number.isFinite(current.v) ? { value: current.v, t: current.t, hog: null } : null;
  if (!now) return drawn;
  if (!drawn || now.value > drawn.value) return now;
  return drawn;
}

// The top of the scale always takes in the largest value drawn: a burst cut flat at the top
// gridline would read as a plateau at that value. A fixed `max` holds while nothing exceeds it.
export function axisTop(s: Pick<Summary, "largest">, tickBase = 1, max?: number): number {
  if (max !== undefined && !(s.largest > max)) return max;
  return Math.max(tickBase, s.largest * 1.15);
}

export function valueTicks(top: number, tickBase = 1, max?: number): number[] {
  if (max !== undefined) return [0, max / 2, max];
  const half = top / 2 / tickBase;
  const magnitude = 10 ** Math.floor(Math.log10(Math.max(half, 1e-9)));
  const mult = [1, 2, 2.5, 5, 10].find((m) => m * magnitude >= half) ?? 10;
  const step = mult * magnitude * tickBase;
  const ticks: number[] = [];
  for (let v = 0; v <= top + 1e-9 && ticks.length < 4; v += step) ticks.push(v);
  return ticks;
}

const TIME_STEPS_MIN = [1, 2, 5, 10, 15, 30, 60, 180, 360, 720, 1440, 2880, 10080];

export function timeTicks(start: number, end: number, offsetMs: number): number[] {
  const span = end - start;
  const stepMin = TIME_STEPS_MIN.find((m) => span / (m * 60000) <= 6) ?? 10080;
  const step = stepMin * 60000;
  const ticks: number[] = [];
  for (let t = Math.ceil((start - offsetMs) / step) * step + offsetMs; t <= end; t += step) ticks.push(t);
  return ticks;
}

// Rounded labels can repeat (0.5 and 1 both read "1°C"); a tick whose label repeats the one
// below it is dropped with its grid line.
export function distinctTicks(ticks: number[], fmt: (v: number) => string): number[] {
  const out: number[] = [];
  let last: string | null = null;
  for (const t of ticks) {
    const label = fmt(t);
    if (label === last) continue;
    out.push(t);
    last = label;
  }
  return out;
}

export const TIME_LABEL_CHAR_PX = 6.6;

// Time labels at least 40 px apart and never touching, none reaching past the plot into the value
// axis. Each is centred on its tick; one that would cross the left edge is pushed right just enough
// to start at it, so the first tick keeps its label without crowding out the next one.
export function placeTimeLabels(ticks: number[], x: (t: number) => number, plotW: number, text: (t: number) => string): { t: number; x: number; anchor: "start" | "middle" }[] {
  const out: { t: number; x: number; anchor: "start" | "middle" }[] = [];
  let lastTick = -Infinity;
  let right = -Infinity;
  for (const t of ticks) {
    const px = x(t);
    if (px - lastTick < 40) continue;
    const w = text(t).length * TIME_LABEL_CHAR_PX;
    const left = Math.max(0, px - w / 2);
    if (left + w > plotW || left < right + 6) continue;
    out.push(left > px - w / 2 ? { t, x: left, anchor: "start" } : { t, x: px, anchor: "middle" });
    lastTick = px;
    right = left + w;
  }
  return out;
}

export function spanClass(spanMs: number): string {
  if (spanMs < 600_000) return "m";
  if (spanMs < 7_200_000) return "h";
  if (spanMs < 172_800_000) return "d";
  if (spanMs < 864_000_000) return "w";
  return "M";
}

export function trendPath(values: number[], height = 18, max?: number): string {
  const n = values.length;
  if (n < 2) return "";
  const clean = values.map((v) => (Number.isFinite(v) ? v : 0));
  const top = max ?? 1.1 * Math.max(Math.max(...clean), 1e-9);
  const bottom = max !== undefined ? 0 : 0.9 * Math.min(...clean);
  const range = Math.max(1e-9, top - bottom);
  return clean
    .map((v, i) => {
      const x = (i / (n - 1)) * 100;
      const y = 1 + (1 - (Math.min(top, v) - bottom) / range) * (height - 2);
      return `${i === 0 ? "M" : "L"}${x.toFixed(2)} ${y.toFixed(2)}`;
    })
    .join(" ");
}

export function sparkBounds(values: number[], max?: number, baseline?: number): [number, number] {
  const clean = values.map((v) => (Number.isFinite(v) ? v : 0));
  const bottom = baseline ?? (max !== undefined ? 0 : 0.88 * Math.min(...clean));
  const top = Math.max(max ?? 1.12 * Math.max(...clean), bottom + 1e-9);
  return [bottom, top];
}

const clamp01 = (v: number) => (Number.isFinite(v) ? Math.min(1, Math.max(0, v)) : 0);

export function filledCells(value: number, cells: number): number {
  return Math.round(clamp01(value) * cells);
}

export function warnFrom(warn: number | undefined, cells: number): number {
  return warn === undefined || !Number.isFinite(warn) ? Infinity : Math.floor(warn * cells);
}

export function coreLit(percent: number, cells = 14): number {
  const p = Number.isFinite(percent) ? Math.max(0, Math.min(100, percent)) : 0;
  return Math.round((p / 100) * cells);
}

export function batteryLit(level: number): number {
  const l = Number.isFinite(level) ? Math.max(0, Math.min(100, level)) : 0;
  return Math.round((l / 100) * 10);
}
