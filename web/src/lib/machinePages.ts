// The sums and texts of the machine pages that need no drawing.
import type { ChartPoint } from "../charts/chartMath";
import type { MachineInfo, SysPoint, SystemStats } from "../store/types";

type Top = SysPoint["topCpu"];
export type RateKey = "diskRead" | "diskWrite" | "netIn" | "netOut";

const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);

export const hogName = (pair: Top | undefined): string | null => (Array.isArray(pair) && typeof pair[0] === "string" ? pair[0] : null);

export function chartPoints(points: readonly SysPoint[], pick: (p: SysPoint) => number[], hog: (p: SysPoint) => Top | undefined): ChartPoint[] {
  return points.map((p) => ({ t: p.t, v: pick(p), hog: hogName(hog(p)) }));
}

// Bytes moved over the range: each point's rate held since the point before it, over at most
// `maxGapSecs`: a longer stretch without a point is time Brevolin was not running, and nothing
// was measured there.
export function rangeTotal(points: readonly SysPoint[], key: RateKey, maxGapSecs = Infinity): number {
  let total = 0;
  for (let i = 1; i < points.length; i++) {
    const secs = Math.min(maxGapSecs, (points[i].t - points[i - 1].t) / 1000);
    if (secs > 0) total += num(points[i][key]) * secs;
  }
  return total;
}

// The longest a point of a range may stand for: a sample's rate covers at most 120 s (the
// sampler's longest step), a minute point thinned to every other one 120 s, an hour point an hour.
const rangeGapSecs = (range: string) => (range === "7d" || range === "30d" ? 3600 : 120);
const WEEK_MS = 7 * 86_400_000;

// What the program counted itself, exactly: today's bytes and the last seven days'; and what the
// page counted for the shorter ranges, which a longer one holds.
// `todayInside`: all that was counted today lies within this range (a short range, when Brevolin
// first ran today inside it), so today's count is a floor for it as well.
export interface KnownBytes { today?: number | null; week?: number | null; shorter?: number | null; todayInside?: boolean }

const RANGE_MS: Record<string, number> = { "5m": 300_000, "1h": 3_600_000 };

// Whether the day's first point (of the "24h" answer) lies within a short range's window.
export function todayWithin(dayPoints: readonly SysPoint[], range: string, now = Date.now()): boolean {
  const window = RANGE_MS[range];
  if (!window) return false;
  const midnight = new Date(now).setHours(0, 0, 0, 0);
  const first = dayPoints.find((p) => p.t >= midnight);
  return first !== undefined && first.t >= now - window;
}

const known = (v: number | null | undefined): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);

// The ranges whose figures a range's figure may not fall below: each range's points come at their
// own resolution (samples, minutes, hours), so the finer counts of the stretch they share are its
// floor. None for the shortest ranges, whose points are the samples themselves.
export function shorterRanges(range: string): string[] {
  if (range === "24h") return ["1h"];
  if (range === "7d" || range === "30d") return ["24h", "1h"];
  return [];
}

// What a range's figure is checked against: the points of its shorter ranges, and the day's
// points (the "24h" answer) for the short ranges that may hold all of today.
export interface RangeCompanions { shorter: { range: string; points: readonly SysPoint[] }[]; day: readonly SysPoint[] }

// The bytes of a chart range, in line with the program's own totals: the seven-day range is the
// program's week, the thirty-day range the week plus the older hours, and no range reads less
// than a total it contains (today within 24 hours, a shorter range) or more than one that contains it.
export function rangeBytes(points: readonly SysPoint[], key: RateKey, range: string, totals: KnownBytes = {}, now = Date.now()): number {
  const today = known(totals.today);
  const week = known(totals.week);
  const gap = rangeGapSecs(range);
  let total = rangeTotal(points, key, gap);
  if (week !== null && range === "7d") total = week;
  else if (week !== null && range === "30d") total = week + rangeTotal(points.filter((p) => p.t < now - WEEK_MS), key, gap);
  else if (week !== null) total = Math.min(total, week);
  if (today !== null && (range === "24h" || range === "7d" || range === "30d" || totals.todayInside)) total = Math.max(total, today);
  const shorter = known(totals.shorter);
  if (shorter !== null) total = Math.max(total, shorter);
  return total;
}

// What today's counts cover: Brevolin counts only while it runs, so a day it started late, or
// stopped within, holds less than the computer did since midnight.
export const TODAY_COVERS = "while Brevolin ran today";

// Today's bytes as the page shows them: the program's own count, asked for every few seconds, and
// never less than what the drawn points moved since local midnight, which may be newer than it
// (or reach back past a restart that lost the last unsaved minutes). None until the count comes.
export function todaysBytes(today: number | null | undefined, points: readonly SysPoint[], key: RateKey, range: string, now = Date.now()): number | null {
  const counted = known(today);
  if (counted === null) return null;
  const midnight = new Date(now).setHours(0, 0, 0, 0);
  return Math.max(counted, rangeTotal(points.filter((p) => p.t >= midnight), key, rangeGapSecs(range)));
}

export function meanOf(points: readonly SysPoint[], pick: (p: SysPoint) => number, none: number): number {
  if (!points.length) return none;
  return points.reduce((a, p) => a + num(pick(p)), 0) / points.length;
}

export function largestOf(points: readonly SysPoint[], pick: (p: SysPoint) => number, none: number): number {
  if (!points.length) return none;
  return points.reduce((a, p) => Math.max(a, num(pick(p))), 0);
}

// A minute or hour whose busiest second was not recorded (cpuMax 0) counts its average instead.
// The load shown now counts too: the points may end a sample before it.
export function cpuPeak(points: readonly SysPoint[], current: number): number {
  return Math.min(100, Math.max(num(current), largestOf(points, (p) => (num(p.cpuMax) === 0 ? p.cpu : p.cpuMax), 0)));
}

export function cpuSubtitle(m: Pick<MachineInfo, "chip" | "cores" | "performanceCores" | "efficiencyCores">): string {
  const base = `${m.chip} · ${m.cores} cores`;
  return m.efficiencyCores > 0 ? `${base} · ${m.performanceCores}P + ${m.efficiencyCores}E` : base;
}

// Per-app energy is shown only when the program says it measures it; until the machine facts
// arrive nothing is drawn, so an unmeasured 0 W never shows for a moment.
export function energyMeasured(machine: Pick<MachineInfo, "energyPerProcess"> | null | undefined): boolean {
  return machine?.energyPerProcess === true;
}

// Throttling is known only from the thermal zones' trip points: with no sensor read at all there
// is no zone either, and a calm thermal state says nothing.
export function throttleText(s: Pick<SystemStats, "thermal" | "sensors">): string {
  if (s.thermal !== "nominal") return `thermal: ${s.thermal}`;
  return s.sensors && num(s.sensors.sensorCount) > 0 ? "not throttling" : "throttling not measured";
}

export const NO_SWAP = "no swap set up";

export function powerSubtitle(power: SystemStats["power"], noBattery: string): string {
  if (!power) return noBattery;
  if (power.charging) return "Charging";
  return power.pluggedIn ? "Plugged in, not charging" : "On battery";
}

// Share of a total, 0 for a total that cannot divide.
export function shareOfTotal(part: number, total: number): number {
  const t = num(total);
  if (t <= 0) return 0;
  return Math.min(1, Math.max(0, num(part) / t));
}

// "GB / 494 GB" as a unit: it may wrap only after the slash, never inside the total.
export function unitOfTotal(unit: string, total: string): string {
  return `${unit}\u00a0/ ${total.replace(/ /g, "\u00a0")}`;
}

export function groupedInt(n: number): string {
  return Math.round(num(n)).toString().replace(/\B(?=(\d{3})+(?!\d))/g, ",");
}

// The figure a page shows for a range: its own bytes, never below the shorter ranges' nor, when
// all of today lies inside it, below today's count.
export function rangeFigure(points: readonly SysPoint[], key: RateKey, range: string, counted: KnownBytes, c: RangeCompanions, now = Date.now()): number {
  let floor: number | null = null;
  for (const s of c.shorter) floor = Math.max(floor ?? 0, rangeBytes(s.points, key, s.range, counted, now));
  return rangeBytes(points, key, range, { ...counted, shorter: floor, todayInside: todayWithin(c.day, range, now) }, now);
}

// Today's bytes as every range shows them: the same figure whichever range is picked, so it takes
// in the points of the companions as well as the range's own.
export function todaysFigure(today: number | null | undefined, points: readonly SysPoint[], key: RateKey, range: string, c: RangeCompanions, now = Date.now()): number | null {
  const sets = [{ range, points }, ...c.shorter, { range: "24h", points: c.day }];
  let best: number | null = null;
  for (const s of sets) {
    const v = todaysBytes(today, s.points, key, s.range, now);
    if (v !== null) best = Math.max(best ?? 0, v);
  }
  return best;
}
