// Which Pulse tiles are drawn, in their four fixed rows, and which reports the page fetches.
import type { Config, SysPoint } from "../store/types";

export type TileId =
  | "cpu" | "memory" | "disk" | "power" | "thermals" | "network" | "needs" | "ai" | "most" | "gpu" | "audio"
  | "accessories" | "projects" | "today";

interface TileRule { id: TileId; row: 1 | 2 | 3 | 4; switch?: string; hiddenBy?: string; needsReport?: "audio" | "bluetooth" | "ports" }

// The table's order is the drawing order; `switch` is the `pulseTiles` id that turns a tile on.
const RULES: TileRule[] = [
  { id: "cpu", row: 1, hiddenBy: "cpu" },
  { id: "memory", row: 1, hiddenBy: "memory" },
  { id: "disk", row: 2, switch: "disk", hiddenBy: "disk" },
  { id: "power", row: 2, switch: "power", hiddenBy: "energy" },
  { id: "thermals", row: 2, switch: "thermals", hiddenBy: "thermals" },
  { id: "network", row: 2, switch: "network", hiddenBy: "network" },
  { id: "needs", row: 3 },
  { id: "ai", row: 3, hiddenBy: "ai" },
  { id: "most", row: 3 },
  { id: "gpu", row: 4, switch: "gpu", hiddenBy: "gpu" },
  { id: "audio", row: 4, switch: "audio", hiddenBy: "audio", needsReport: "audio" },
  { id: "accessories", row: 4, switch: "accessories", hiddenBy: "accessories", needsReport: "bluetooth" },
  { id: "projects", row: 4, hiddenBy: "projects", needsReport: "ports" },
  { id: "today", row: 4, hiddenBy: "history" },
];

export const ROW_BASIS = [380, 200, 320, 200];

// Before the settings arrive, the tiles that are on by default.
export const DEFAULT_PULSE_TILES = ["cpu", "memory", "disk", "network", "gpu", "power", "thermals", "accessories"];

type TileSettings = Pick<Config, "pulseTiles" | "hiddenScreens"> | null;

function isOn(rule: TileRule, config: TileSettings): boolean {
  const tiles = config?.pulseTiles ?? DEFAULT_PULSE_TILES;
  const hidden = config?.hiddenScreens ?? [];
  if (rule.hiddenBy && hidden.includes(rule.hiddenBy)) return false;
  return !rule.switch || tiles.includes(rule.switch);
}

// Whether the page asks for a report: only while the tile that shows it is on.
export function fetchesReport(report: "audio" | "bluetooth" | "ports", config: TileSettings): boolean {
  return RULES.some((r) => r.needsReport === report && isOn(r, config));
}

export interface Arrived { audio: boolean; bluetooth: boolean; ports: boolean }

// The rows to draw, each a list of tile ids; a row with no tile is left out.
export function tileRows(config: TileSettings, arrived: Arrived): TileId[][] {
  const rows: TileId[][] = [[], [], [], []];
  for (const r of RULES) {
    if (!isOn(r, config)) continue;
    if (r.needsReport && !arrived[r.needsReport]) continue;
    rows[r.row - 1].push(r.id);
  }
  return rows.filter((r) => r.length > 0);
}

export function rowOf(id: TileId): number {
  return RULES.find((r) => r.id === id)!.row;
}

// The last 150 live points, without the leading ones whose cpu is still 0 (all are kept when
// none is above 0).
export function liveWindow(live: SysPoint[]): SysPoint[] {
  const last = live.slice(-150);
  const first = last.findIndex((p) => p.cpu > 0);
  return first < 0 ? last : last.slice(first);
}
