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

// The bytes a range's points counted: each point's rate times the seconds it was measured over.
// A stretch without a point (Brevolin was not running) adds nothing, an open minute or hour its
// seconds so far; so a longer range holds the bytes of every shorter one inside it.
export function rangeBytes(points: readonly SysPoint[], key: RateKey): number {
  return points.reduce((sum, p) => sum + num(p[key]) * Math.max(0, num(p.seconds)), 0);
}

// What today's counts cover: Brevolin counts only while it runs, so a day it started late, or
// stopped within, holds less than the computer did since midnight.
export const TODAY_COVERS = "while Brevolin ran today";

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
