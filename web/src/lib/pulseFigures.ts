// The headline figure, flag and note of each Pulse tile, from the frame and the reports.
import { formatAgo, formatBytes, formatDuration, formatPercent, formatRate, formatTemperature, formatWatts, splitBytes, splitRate, type RateUnit } from "../format/format";
import type { Tone } from "../kit/Status";
import type { ActionRecord, AudioReport, BluetoothReport, Frame, PortEntry, Session, SystemStats, Usage } from "../store/types";
import { agentLists, plural } from "./agents";
import { diskUse } from "./diskUse";
import { portPlace } from "./projects";
import { usingTheMost } from "./hogRows";
import { NO_SENSORS } from "./thermals";
import { NO_BLUETOOTH_ADAPTER, NO_SOUND_SERVER, THIS_COMPUTER } from "./words";

const GIB = 1024 ** 3;
const fin = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);

export interface Flag { word: string; tone: Tone }
// A note's text in parts; the bold parts are drawn one step stronger.
export type Note = { text: string; bold?: boolean }[];
export interface Figure { value: string; unit: string; accent: boolean; flag: Flag | null }

export function processorFigure(cpu: SystemStats["cpu"]): Figure {
  const t = fin(cpu?.total);
  const flag = t >= 95 ? { word: "Maxed", tone: "critical" as Tone } : t >= 85 ? { word: "Busy", tone: "warning" as Tone } : null;
  return { value: t.toFixed(0), unit: "% in use", accent: t >= 85, flag };
}

export function memoryFigure(m: SystemStats["memory"]): Figure {
  const [value, unit] = splitBytes(fin(m?.used), 1);
  const flag = m?.pressure === "critical" ? { word: "Critical", tone: "critical" as Tone } : m?.pressure === "warning" ? { word: "Tight", tone: "warning" as Tone } : null;
  return { value, unit: `${unit} of ${formatBytes(fin(m?.total), 0)}`, accent: m?.pressure !== "normal", flag };
}

export function storageFigure(d: SystemStats["disk"]): Figure & { used: number; note: string } {
  const free = fin(d?.free);
  const total = fin(d?.total);
  const [value, unit] = splitBytes(free, free < 10 * GIB ? 1 : 0);
  const flag = free < 5 * GIB ? { word: "Almost full", tone: "critical" as Tone } : free < 10 * GIB ? { word: "Low", tone: "warning" as Tone } : null;
  const use = diskUse(d);
  return { value, unit: `${unit} free`, accent: free < 10 * GIB, flag, used: use.share, note: `${use.percent} of ${formatBytes(total, 0)} used` };
}

export function batteryFigure(p: NonNullable<SystemStats["power"]>): Figure & { note: string; low: boolean } {
  const level = fin(p.level);
  const low = level <= 20;
  let flag: Flag | null = null;
  if (low && !p.charging && !p.pluggedIn) flag = { word: "Low", tone: level <= 10 ? "critical" : "warning" };
  else if (p.charging) flag = { word: "Charging", tone: "good" };
  let first: string;
  if (p.minutesToEmpty) first = `${formatDuration(fin(p.minutesToEmpty) * 60)} left on battery`;
  else if (p.minutesToFull) first = `Full in ${formatDuration(fin(p.minutesToFull) * 60)}`;
  else first = p.pluggedIn ? "Plugged in" : "On battery";
  return { value: level.toFixed(0), unit: "%", accent: low && !p.charging, flag, low, note: `${first} · health ${fin(p.health).toFixed(0)}%` };
}

export function powerFigure(appsWatts: number): Figure & { note: string } {
  const [value, unit] = formatWatts(appsWatts).split(" ");
  return { value, unit, accent: false, flag: null, note: "Drawn by apps right now" };
}

export function thermalsFigure(s: Pick<SystemStats, "thermal" | "sensors">, unit: "c" | "f" = "c"): Figure & { note: Note } {
  const cpu = s.sensors?.cpu;
  const c = fin(cpu);
  const throttling = s.thermal === "serious" || s.thermal === "critical";
  // Sensors were read and there are none: nothing says the computer is cool, only the system's
  // own thermal state may still say it is managing heat.
  if (s.sensors && fin(s.sensors.sensorCount) === 0) {
    const flag: Flag | null = throttling ? { word: "Throttling", tone: "critical" } : s.thermal === "fair" ? { word: "Warm", tone: "warning" } : null;
    const note: Note = [{ text: NO_SENSORS }];
    const fan = s.sensors.fans?.[0];
    if (fan) note.push({ text: ` · fan ${fanText(fan.rpm)}` });
    return { value: "—", unit: "", accent: throttling, flag, note };
  }
  const hot = c >= 95;
  const warm = s.thermal === "fair" || c >= 75;
  const flag: Flag = throttling ? { word: "Throttling", tone: "critical" } : hot ? { word: "Hot", tone: "critical" }
    : warm ? { word: "Warm", tone: "warning" } : { word: "Normal", tone: "good" };
  const value = c === 0 ? "—" : formatTemperature(c, unit).replace(/°[CF]$/, "");
  const hottest = s.sensors?.hottest;
  const note: Note = hottest ? [{ text: "Warmest: " }, { text: String(hottest[0]).toLowerCase(), bold: true }] : [{ text: "Reading sensors" }];
  const fan = s.sensors?.fans?.[0];
  if (fan) note.push({ text: ` · fan ${fanText(fan.rpm)}` });
  return { value, unit: unit === "f" ? "°F" : "°C", accent: throttling || hot, flag, note };
}

export function fanText(rpm: number): string {
  const r = fin(rpm);
  return r < 1 ? "off" : `${Math.round(r).toLocaleString("en-US")} rpm`;
}

export function networkFigure(n: SystemStats["network"], unit: RateUnit): Figure & { note: string } {
  const [value, u] = splitRate(fin(n?.inBps), unit);
  return { value, unit: `${u} down`, accent: false, flag: null, note: `Up ${formatRate(fin(n?.outBps), unit)}` };
}

export function gpuFigure(gpu: SystemStats["gpu"]): Figure & { note: string } {
  if (!gpu) return { value: "—", unit: "", accent: false, flag: null, note: `Not reported by ${THIS_COMPUTER}` };
  const u = fin(gpu.utilization);
  return {
    value: u.toFixed(0), unit: "%", accent: false, flag: u >= 85 ? { word: "Busy", tone: "warning" } : null,
    note: `${gpu.name} · ${formatBytes(fin(gpu.memoryUsed))} in use`,
  };
}

export const PULSE_STATE_WORDS = new Map<string, Flag>([
  ["working", { word: "Working", tone: "good" }], ["idle", { word: "Idle", tone: "neutral" }],
  ["stale", { word: "Quiet", tone: "neutral" }], ["abandoned", { word: "Forgotten", tone: "ember" }],
  ["ghost", { word: "Leftover", tone: "warning" }],
]);

// The tile counts the sessions the Agents page lists: servers are not agents.
export function agentsFlag(frame: Pick<Frame, "sessions">): Flag | null {
  const sessions = agentLists(frame).agents;
  const forgotten = sessions.filter((s) => s.state === "abandoned" || s.state === "ghost").length;
  if (forgotten) return { word: `${forgotten} forgotten`, tone: "ember" };
  const running = sessions.filter((s) => s.state !== "ghost").length;
  return running ? { word: `${running} running`, tone: "neutral" } : null;
}

export function sessionLabel(s: Session): { text: string; tip: string } {
  const text = s.project && s.project !== s.name ? `${s.name} · ${s.project}` : s.name;
  return { text, tip: [s.name, s.project, s.tool].filter(Boolean).join(" · ") };
}

// The width of a "Using the most" bar, in percent of the first (the largest) value.
export function barWidth(value: number, first: number): number {
  const f = fin(first);
  if (f <= 0) return 2;
  return Math.max(2, Math.min(100, (fin(value) / f) * 100));
}

export function audioSummary(r: AudioReport): { output: string | null; level: string | null; meter: number | null; micOn: boolean; note: Note } {
  // Without a sound server nothing is known to play or be quiet.
  if (r.mixer === "unsupported" && !(r.outputs ?? []).length) return { output: NO_SOUND_SERVER, level: null, meter: null, micOn: false, note: [] };
  const out = (r.outputs ?? []).find((d) => d.isDefault) ?? null;
  const listening = (r.apps ?? []).find((a) => a.listening);
  const playing = (r.apps ?? []).find((a) => a.playing);
  const level = !out ? null : out.muted ? "muted" : out.volume == null ? null : formatPercent(Math.round(fin(out.volume) * 100));
  const note: Note = listening ? [{ text: listening.name, bold: true }, { text: " is using the microphone" }]
    : playing ? [{ text: playing.name, bold: true }, { text: " is playing" }] : [{ text: "Nothing playing" }];
  return { output: out ? out.name : null, level, meter: out ? (out.muted ? 0 : fin(out.volume)) : null, micOn: !!listening, note };
}

// The tile's note when it lists nothing: no adapter answers (no power state at all), or none connected.
export function accessoriesNote(r: BluetoothReport): string {
  return r.powered == null && !(r.devices ?? []).length ? NO_BLUETOOTH_ADAPTER : "Nothing connected over Bluetooth";
}

export function accessoryRows(r: BluetoothReport): { name: string; level: number | null }[] {
  return (r.devices ?? [])
    .filter((d) => d.connected === true)
    .slice(0, 4)
    .map((d) => {
      const levels = [d.battery, d.left, d.right].filter((v): v is number => typeof v === "number" && Number.isFinite(v));
      return { name: d.name, level: levels.length ? Math.min(...levels) : null };
    });
}

export function portsSummary(ports: PortEntry[]): { idle: number; rows: { port: number; name: string; conn: string }[]; more: number } {
  return {
    idle: ports.filter((p) => fin(p.connections) === 0 && p.groupKind === "dev").length,
    rows: ports.slice(0, 4).map((p) => ({ port: p.port, name: portPlace(p) ?? p.groupName, conn: fin(p.connections) > 0 ? `${p.connections} conn` : "idle" })),
    more: Math.max(0, ports.length - 4),
  };
}

export function todaySummary(log: ActionRecord[], usage: Usage[] | null, midnight: number, now = Date.now()) {
  const today = log.filter((r) => fin(r.t) >= midnight);
  const freed = today.reduce((a, r) => a + Math.max(0, fin(r.freedBytes)), 0);
  const [value, unit] = freed > 0 ? splitBytes(freed, freed >= GIB ? 1 : 0) : ["0", "MB"];
  const note: Note = [{ text: today.length ? `${today.length} fix${today.length === 1 ? "" : "es"} today` : "No fixes needed today" }];
  const busiest = usingTheMost(usage ?? [], (u) => fin(u.cpuSecs));
  if (busiest && fin(busiest.cpuSecs) > 60) {
    note.push({ text: " · busiest: " }, { text: busiest.name, bold: true }, { text: ` (${formatDuration(busiest.cpuSecs)} of processor)` });
  }
  // The program answers the log newest first; the record's time would put one written before the
  // clock was set back ahead of those written since.
  const newest = log.length ? log[0] : null;
  return {
    value, unit: `${unit} freed by Brevolin`, note,
    last: newest ? { ago: formatAgo(newest.t, now), summary: newest.summary } : null,
  };
}

// Every group counts, the OS's own included, as the Processor page, the popover and the share
// card count the apps beside their processes.
export function appsCount(frame: Pick<Frame, "groups">): number {
  return (frame.groups ?? []).length;
}

// What the quiet "Needs you" tile says Brevolin is watching.
export function checksNote(frame: Pick<Frame, "groups" | "intervalSecs">): string {
  return ` Brevolin checks ${plural(appsCount(frame), "app", "apps")} every ${plural(fin(frame.intervalSecs), "second", "seconds")}.`;
}
