// The sidebar's route table and what each item shows beside its label.
import type { LucideIcon } from "lucide-react";
import { Battery, Bluetooth, Bot, Cpu, Gauge, HardDrive, History, LayoutGrid, MemoryStick, Network, Thermometer, Volume2, Waypoints } from "lucide-react";
import { formatBytes, formatDegrees, formatPercent, formatRate, type RateUnit, type TemperatureUnit } from "../format/format";
import type { Frame } from "../store/types";

// The user's units that a sidebar value follows.
export interface SidebarUnits { temperatureUnit: TemperatureUnit; networkUnit: RateUnit }

export interface RouteItem {
  route: string;
  label: string;
  icon: LucideIcon;
  value?: (f: Frame, units: SidebarUnits) => string | null;
  badge?: (f: Frame) => number;
}

export interface RouteGroup { title: string | null; items: RouteItem[] }

const count = (f: Frame, pick: (kind: string, severity: string) => boolean) =>
  (f.insights ?? []).filter((i) => pick(i.kind, i.severity)).length;

const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

export const ROUTE_TABLE: RouteGroup[] = [
  { title: null, items: [{ route: "overview", label: "Pulse", icon: LayoutGrid, badge: (f) => count(f, (_, s) => s !== "info") }] },
  {
    title: "Machine",
    items: [
      { route: "cpu", label: "Processor", icon: Cpu, value: (f) => formatPercent(f.system?.cpu?.total) },
      { route: "memory", label: "RAM", icon: MemoryStick, value: (f) => formatBytes(f.system?.memory?.used, 1) },
      { route: "disk", label: "Storage", icon: HardDrive, value: (f) => formatBytes(f.system?.disk?.free, 0) },
      { route: "network", label: "Traffic", icon: Network, value: (f, u) => formatRate(f.system?.network?.inBps, u.networkUnit) },
      { route: "gpu", label: "Graphics", icon: Gauge, value: (f) => (f.system?.gpu ? formatPercent(f.system.gpu.utilization) : null) },
      { route: "energy", label: "Power", icon: Battery, value: (f) => (f.system?.power && finite(f.system.power.level) ? `${f.system.power.level.toFixed(0)}%` : null) },
      { route: "thermals", label: "Thermals", icon: Thermometer, value: (f, u) => (finite(f.system?.sensors?.cpu) ? formatDegrees(f.system.sensors.cpu, u.temperatureUnit) : null) },
    ],
  },
  {
    title: "Peripherals",
    items: [
      { route: "audio", label: "Audio", icon: Volume2 },
      { route: "accessories", label: "Accessories", icon: Bluetooth, badge: (f) => count(f, (k) => k === "low-accessory-battery") },
    ],
  },
  {
    title: "Workbench",
    items: [
      {
        route: "ai", label: "Agents", icon: Bot,
        value: (f) => {
          const n = (f.sessions ?? []).filter((s) => s.pid != null && s.tool !== "dev-server" && s.tool !== "mcp-server").length;
          return n > 0 ? String(n) : null;
        },
        badge: (f) => count(f, (k) => k === "abandoned-session" || k === "orphans"),
      },
      {
        route: "projects", label: "Servers & ports", icon: Waypoints,
        value: (f) => {
          const n = (f.groups ?? []).reduce((a, g) => a + (g.ports?.length ?? 0), 0);
          return n > 0 ? String(n) : null;
        },
      },
    ],
  },
  { title: "Record", items: [{ route: "history", label: "Timeline", icon: History }] },
];

export function visibleGroups(hidden: readonly string[] | undefined): RouteGroup[] {
  const h = new Set(hidden ?? []);
  return ROUTE_TABLE.map((g) => ({ ...g, items: g.items.filter((i) => !h.has(i.route)) })).filter((g) => g.items.length > 0);
}

export function visibleRoutes(hidden: readonly string[] | undefined): string[] {
  return visibleGroups(hidden).flatMap((g) => g.items.map((i) => i.route));
}

const LABELS = new Map<string, string>(ROUTE_TABLE.flatMap((g) => g.items.map((i) => [i.route, i.label] as [string, string])));

export function routeLabel(route: string): string {
  return LABELS.get(route) ?? "";
}
