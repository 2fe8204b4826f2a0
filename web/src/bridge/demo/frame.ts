// A complete Frame from the simulated groups.
import { COMPUTER } from "../../lib/words";
import type { Frame, Insight } from "../../store/types";
import { groups as allGroups, liveGroups, orphans, secsSinceLoad, sessions, toGroup, totalMemory, wave } from "./world";

const GB = 1024 ** 3;
const MB = 1024 ** 2;
export const snoozed = new Set<string>();

function insights(now: number): Insight[] {
  const present = new Set(liveGroups(now).map((g) => g.id));
  const list: Insight[] = [];
  const add = (i: Omit<Insight, "evidence" | "firstSeen" | "iconPath"> & { iconPath?: string | null; evidence?: number[] }) =>
    list.push({ evidence: [], firstSeen: now - 600_000, iconPath: null, ...i });
  if (present.has("app:com.google.Chrome"))
    add({ id: "memory-growth:chrome", kind: "memory-growth", severity: "warning", title: "Google Chrome keeps growing",
      detail: "Up 1.4 GB in the last 15 minutes.", advice: "Restarting it gives the memory back.", groupId: "app:com.google.Chrome",
      iconPath: "/Applications/Google Chrome.app", action: { kind: "restart-group", label: "Restart", target: "app:com.google.Chrome", predictedBytes: 2.4 * GB } });
  if (present.has("session:codex-1"))
    add({ id: "abandoned-session:codex-1", kind: "abandoned-session", severity: "warning", title: "A Codex session was left open",
      detail: "Untouched for two days.", advice: "Closing it frees its memory.", groupId: "session:codex-1",
      action: { kind: "close-session", label: "Close", target: "codex-1", predictedBytes: 380 * MB } });
  if (present.has("dev:vite-3000"))
    add({ id: "idle-dev-server:vite", kind: "idle-dev-server", severity: "info", title: "vite has been idle for 3 hours",
      detail: "Listening on :5173 with no connections.", advice: "Stop it if you're done.", groupId: "dev:vite-3000",
      action: { kind: "stop-group", label: "Stop", target: "dev:vite-3000", predictedBytes: 240 * MB } });
  add({ id: "duplicate-mcp:github", kind: "duplicate-mcp", severity: "info", title: "github is running 3 times",
    detail: "Started separately by Cursor, Claude Code, 264 MB in total.",
    advice: "Each app starts its own copy. Turning it off in the apps you don't use it from saves the rest.", groupId: null,
    action: null, evidence: [88, 90, 170, 176, 258, 264] });
  add({ id: "low-accessory-battery:mouse", kind: "low-accessory-battery", severity: "info", title: "Magic Mouse is at 12%",
    detail: "Charge it soon.", advice: "", groupId: null, action: null });
  return list.filter((i) => !snoozed.has(i.id));
}

export function demoFrame(now = Date.now()): Frame {
  const groups = liveGroups(now).map((g) => toGroup(g, now));
  const cpuSum = groups.reduce((a, g) => a + g.cpu, 0);
  const total = Math.min(100, cpuSum / 8);
  const used = Math.min(totalMemory * 0.92, 2 * GB + 0.5 * groups.reduce((a, g) => a + g.memory, 0));
  const ins = insights(now);
  const left = orphans(now);
  const level = ins.some((i) => i.severity === "critical") ? "act" : ins.some((i) => i.severity === "warning") ? "watch" : "good";
  const lead = ins.find((i) => i.severity !== "info");
  const reclaim = ins.filter((i) => i.action).reduce((a, i) => a + (i.action?.predictedBytes ?? 0), 0);
  const comfortable = `Your ${COMPUTER} is running comfortably`;
  const s = secsSinceLoad(now);
  return {
    t: Math.floor(now / 2000) * 2000,
    system: {
      cpu: { total, user: total * 0.7, system: total * 0.3, perCore: Array.from({ length: 8 }, (_, i) => Math.min(100, wave(total * (i < 4 ? 0.6 : 1.4), i, now))), load: [2.1, 2.4, 2.2] },
      memory: { total: totalMemory, used, app: used * 0.62, wired: used * 0.2, compressed: used * 0.18, cached: 2.1 * GB, free: totalMemory - used, swapUsed: 512 * MB, swapTotal: 2 * GB, pressure: "normal", pressurePct: (used / totalMemory) * 60 },
      disk: { total: 494 * GB, free: 118 * GB, readBps: wave(2_400_000, 1, now), writeBps: wave(1_300_000, 2, now), readTotal: 41 * GB + s * 2_400_000, writeTotal: 17 * GB + s * 1_300_000 },
      network: { inBps: wave(850_000, 3, now), outBps: wave(120_000, 4, now), inTotal: 1.2 * GB + s * 800_000, outTotal: 300 * MB + s * 100_000 },
      gpu: { name: "Intel Arc Graphics", utilization: wave(14, 5, now), memoryUsed: 900 * MB },
      power: { level: 78, charging: false, pluggedIn: false, watts: -wave(8.4, 6, now), cycleCount: 212, health: 91, temperatureC: 31, minutesToEmpty: 312, minutesToFull: null },
      thermal: "nominal", uptimeSecs: 86400 * 3 + Math.round(s), appsWatts: groups.reduce((a, g) => a + g.energyW, 0),
      processCount: allGroups.reduce((a, g) => a + g.procs, 0), approximateCount: 641,
      sensors: { cpu: 58 + wave(4, 7, now), gpu: 44, soc: 50, ssd: 37, battery: 31, hottest: ["P-core 2", 61], fans: [{ index: 0, rpm: Math.round(1250 + wave(400, 8, now)), min: 1200, max: 5779 }], sensorCount: 12 },
    },
    groups,
    sessions: sessions(now),
    orphans: left,
    insights: ins,
    verdict: {
      level,
      headline: level === "good" ? comfortable : (lead?.title ?? comfortable),
      detail: level === "good" ? "Nothing needs you right now." : (lead?.detail ?? ""),
      reclaimableBytes: reclaim,
      // Each process left behind is one thing to free, as the orphans finding counts them.
      reclaimableCount: ins.filter((i) => i.action).reduce((n, i) => n + (i.kind === "orphans" ? Math.max(1, left.length) : 1), 0),
    },
    warnings: [],
    intervalSecs: 2,
    sampleSecs: 2,
  };
}
