// The popover's six tiles and its hog list, from the frame and the live points.
import { splitBytes, splitRate, type RateUnit } from "../format/format";
import type { Frame, Group, SysPoint } from "../store/types";
import { rankedUsers } from "./hogRows";

const GIB = 1024 ** 3;
export const TRAIL_POINTS = 45;

export interface PopoverTile {
  label: string; value: string; unit: string; trail: number[]; max?: number; route: string; accent: boolean;
}

const fin = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);
const whole = (v: unknown) => fin(v).toFixed(0);

// With fewer than two points the line is flat.
export function trail(live: SysPoint[], pick: (p: SysPoint) => number): number[] {
  const pts = live.slice(-TRAIL_POINTS);
  return pts.length < 2 ? [0, 0] : pts.map((p) => fin(pick(p)));
}

export function popoverTiles(frame: Frame, live: SysPoint[], networkUnit: RateUnit = "bytes"): PopoverTile[] {
  const s = frame.system;
  const [ramN, ramU] = splitBytes(fin(s.memory?.used), 1);
  const [netN, netU] = splitRate(fin(s.network?.inBps), networkUnit);
  const [diskN, diskU] = splitBytes(fin(s.disk?.free), 0);
  const tiles: PopoverTile[] = [
    { label: "Processor", value: whole(s.cpu?.total), unit: "%", trail: trail(live, (p) => p.cpu), max: 100, route: "cpu", accent: fin(s.cpu?.total) >= 85 },
    { label: "RAM", value: ramN, unit: ramU, trail: trail(live, (p) => p.memUsed), route: "memory", accent: false },
    { label: "Pressure", value: whole(s.memory?.pressurePct), unit: "%", trail: trail(live, (p) => p.pressure), max: 100, route: "memory", accent: s.memory?.pressure !== "normal" },
    { label: "Traffic", value: netN, unit: netU, trail: trail(live, (p) => fin(p.netIn) + fin(p.netOut)), route: "network", accent: false },
    { label: "Storage", value: diskN, unit: diskU, trail: trail(live, (p) => fin(p.diskRead) + fin(p.diskWrite)), route: "disk", accent: fin(s.disk?.free) < 10 * GIB },
  ];
  if (s.power) {
    const level = fin(s.power.level);
    tiles.push({
      label: "Power", value: whole(level), unit: s.power.charging ? "% \u26A1\uFE0E" : "%", trail: trail(live, (p) => p.battery),
      max: 100, route: "energy", accent: level <= 20 && !s.power.charging,
    });
  } else {
    // Without a GPU reading there is no load to show, not a load of 0.
    tiles.push(s.gpu
      ? { label: "Graphics", value: whole(s.gpu.utilization), unit: "%", trail: trail(live, (p) => p.gpu), max: 100, route: "gpu", accent: false }
      : { label: "Graphics", value: "—", unit: "", trail: [], route: "gpu", accent: false });
  }
  return tiles;
}

// The busiest apps, led by the OS's own processes when those use more than any app (the
// popover must not name a small app as the hog while the OS makes the load).
export function topHogs(groups: Group[], n = 5): Group[] {
  return rankedUsers(groups, (g) => g.cpu, n);
}
