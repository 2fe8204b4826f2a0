// Frames turned into live points and per-group trails.
import { usingTheMost } from "../lib/hogRows";
import type { Frame, SysPoint } from "./types";

export const LIVE_MAX = 900;
export const RING_MAX = 90;

export interface Ring { cpu: number[]; mem: number[] }

const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);

export function livePoint(f: Frame): SysPoint {
  const s = f.system;
  const cpu = num(s?.cpu?.total);
  const busiest = usingTheMost(f.groups ?? [], (g) => num(g.cpu));
  const top: [string, number] | null = busiest ? [busiest.name, num(busiest.cpu)] : null;
  return {
    t: f.t,
    cpu, cpuUser: num(s?.cpu?.user), cpuSystem: num(s?.cpu?.system), cpuMax: cpu,
    memUsed: num(s?.memory?.used), memApp: num(s?.memory?.app), memWired: num(s?.memory?.wired),
    memCompressed: num(s?.memory?.compressed), memCached: num(s?.memory?.cached),
    pressure: num(s?.memory?.pressurePct), swap: num(s?.memory?.swapUsed),
    diskRead: num(s?.disk?.readBps), diskWrite: num(s?.disk?.writeBps),
    netIn: num(s?.network?.inBps), netOut: num(s?.network?.outBps),
    gpu: num(s?.gpu?.utilization), watts: num(s?.power?.watts), battery: num(s?.power?.level),
    cpuTemp: num(s?.sensors?.cpu), fan: num(s?.sensors?.fans?.[0]?.rpm),
    topCpu: top, topMem: null, topDisk: null, topNet: null,
    // The seconds its rates were measured over, so a live point counts its own sample's bytes
    // whatever frames a hidden window missed before it.
    seconds: num(f.sampleSecs),
  };
}

// Returns the list to keep: the same list when the frame adds nothing. The list keeps the frames
// in the order they came, each sample once: a frame whose time the list already holds is one sent
// again (the popover is sent the last frame when it opens), or a sample the seeded history holds.
// A frame older than the last point still counts: the wall clock was set back, and its figures
// were measured all the same (what is drawn along a time axis is put in order by inTimeOrder).
export function appendLive(list: SysPoint[], f: Frame): SysPoint[] {
  for (let i = list.length - 1; i >= 0; i--) if (list[i].t === f.t) return list;
  const next = list.concat(livePoint(f));
  return next.length > LIVE_MAX ? next.slice(next.length - LIVE_MAX) : next;
}

export function feedRings(rings: Map<string, Ring>, f: Frame): void {
  for (const g of f.groups ?? []) {
    let r = rings.get(g.id);
    if (!r) rings.set(g.id, (r = { cpu: [], mem: [] }));
    r.cpu.push(num(g.cpu));
    r.mem.push(num(g.memory));
    if (r.cpu.length > RING_MAX) r.cpu.splice(0, r.cpu.length - RING_MAX);
    if (r.mem.length > RING_MAX) r.mem.splice(0, r.mem.length - RING_MAX);
  }
}

export function seedRings(rings: Map<string, Ring>, sparks: unknown): void {
  if (!sparks || typeof sparks !== "object") return;
  for (const [id, pair] of Object.entries(sparks as Record<string, unknown>)) {
    if (!Array.isArray(pair) || pair.length < 2) continue;
    const [cpu, mem] = pair as unknown[];
    rings.set(id, {
      cpu: Array.isArray(cpu) ? cpu.map(num).slice(-RING_MAX) : [],
      mem: Array.isArray(mem) ? mem.map(num).slice(-RING_MAX) : [],
    });
  }
}

// The points a chart range shows, from the last answer of `history` and the live list: the
// short ranges' answer carries the figures to the frames after it, so the line ends at the figure
// the page shows beside it. The answer covers what a hidden window did not see. `now` is the
// program's clock (programNow): the points are its times. A range ends now: points the clock has
// since been set back past are not in it (the newest sample itself may lie a moment past `now`).
export function historyView(range: string, answer: SysPoint[], live: SysPoint[], now: number): SysPoint[] {
  if (range !== "5m" && range !== "1h") return answer;
  const last = answer.length ? answer[answer.length - 1].t : null;
  const joined = last === null ? (range === "5m" ? live : []) : answer.concat(liveAfter(last, live));
  const to = Math.max(now, joined.length ? joined[joined.length - 1].t : now);
  const from = range === "5m" ? now - 300_000 : -Infinity;
  return joined.filter((p) => p.t >= from && p.t <= to);
}

// The live points that came after the sample `last`: those after it when the list holds it,
// otherwise those after the last point not newer than it (in a list whose times run forward, the
// points newer than it). The list is in the order the frames came, so after the clock was set back
// the points that came later are found by their place, not by their times.
function liveAfter(last: number, live: SysPoint[]): SysPoint[] {
  for (let i = live.length - 1; i >= 0; i--) if (live[i].t === last) return live.slice(i + 1);
  for (let i = live.length - 1; i >= 0; i--) if (live[i].t <= last) return live.slice(i + 1);
  return live;
}

// The program's clock now, as far as the page can tell: the newest frame's time carried on by the
// page's own clock since that frame came (`frameAt`, `pageNow` on the page's forward-running
// clock). The page's wall clock is only the fallback before the first frame: it may differ from
// the program's, and is set back on its own.
export function programNow(frame: { t: number } | null, frameAt: number | null, pageNow: number, wallNow: number): number {
  if (!frame || frameAt === null) return wallNow;
  return frame.t + Math.max(0, pageNow - frameAt);
}

export function historyRefetchMs(range: string): number | null {
  switch (range) {
    case "5m": case "1h": return 15_000;
    case "24h": return 60_000;
    case "7d": case "30d": return 300_000;
    default: return null;
  }
}
