// The demo's read-side answers: history, usage, series and the smaller reports.
import type { BluetoothReport, PortEntry, SysPoint } from "../../store/types";
import { groups, liveGroups, processesOf, toGroup, wave, groupMemory } from "./world";

const GB = 1024 ** 3;
const MB = 1024 ** 2;

const RANGES: Record<string, [number, number]> = {
  "5m": [150, 2], "1h": [600, 6], "24h": [1440, 60], "7d": [168, 3600], "30d": [120, 21600],
};

export function history(range: unknown, now = Date.now()): SysPoint[] {
  const [count, step] = (typeof range === "string" && Object.hasOwn(RANGES, range) ? RANGES[range] : RANGES["1h"]);
  const end = Math.floor(now / 2000) * 2000;
  const out: SysPoint[] = [];
  for (let i = count - 1; i >= 0; i--) {
    const t = end - i * step * 1000;
    const cpu = Math.min(100, wave(9, 1, t) + (i % 97 === 13 ? 30 : 0));
    const mem = 9.5 * GB + wave(1.2 * GB, 2, t);
    out.push({
      t, cpu, cpuUser: cpu * 0.7, cpuSystem: cpu * 0.3, cpuMax: Math.min(100, cpu * 1.4), memUsed: mem, memApp: mem * 0.62,
      memWired: mem * 0.2, memCompressed: mem * 0.18, memCached: 2.1 * GB, pressure: 30 + wave(10, 3, t), swap: 512 * MB,
      diskRead: wave(2_400_000, 4, t), diskWrite: wave(1_300_000, 5, t), netIn: wave(850_000, 6, t), netOut: wave(120_000, 7, t),
      gpu: wave(14, 8, t), watts: -wave(8, 9, t), battery: 78, cpuTemp: 48 + wave(6, 10, t), fan: 0,
      topCpu: ["Google Chrome", wave(18, 11, t)], topMem: null, topDisk: null, topNet: null,
    });
  }
  return out;
}

export function usage(now = Date.now()) {
  return liveGroups(now).map((d) => ({
    id: d.id, name: d.name, kind: d.kind, iconPath: d.iconPath, cpuSecs: d.cpu * 36 * 60, memByteSecs: d.mem * 3600,
    peakMemory: d.mem * 1.2, diskRead: d.cpu * 9000 * 3600, diskWrite: d.cpu * 6000 * 3600, netIn: d.cpu * 4000 * 3600,
    netOut: d.cpu * 900 * 3600, energyJ: d.cpu * 140, seconds: 3600,
  }));
}

export function groupSeries(id: unknown, now = Date.now()) {
  const d = groups.find((x) => x.id === id);
  const t: number[] = [];
  const cpu: number[] = [];
  const memory: number[] = [];
  if (d) {
    const end = Math.floor(now / 2000) * 2000;
    for (let i = 149; i >= 0; i--) {
      const at = end - i * 2000;
      t.push(at);
      cpu.push(wave(d.cpu, d.phase, at));
      memory.push(groupMemory(d, at));
    }
  }
  return { t, cpu, memory };
}

export function sparks(n: unknown, now = Date.now()) {
  const count = typeof n === "number" && n > 0 ? Math.min(300, Math.floor(n)) : 90;
  const out: Record<string, [number[], number[]]> = {};
  for (const d of liveGroups(now)) {
    const cpu: number[] = [];
    const mem: number[] = [];
    for (let i = count - 1; i >= 0; i--) {
      const at = now - i * 2000;
      cpu.push(wave(d.cpu, d.phase, at));
      mem.push(groupMemory(d, at));
    }
    out[d.id] = [cpu, mem];
  }
  return out;
}

export function groupProcesses(id: unknown, now = Date.now()) {
  const d = liveGroups(now).find((x) => x.id === id);
  return d ? processesOf(d, now) : [];
}

export function ports(now = Date.now()): PortEntry[] {
  const rows: PortEntry[] = liveGroups(now).flatMap((d) =>
    d.ports.map((port, i) => {
      const path = d.projectPath;
      return {
        port, connections: d.kind === "dev" ? 0 : 1 + (i % 3), pid: 400 + d.phase * 97, startTime: Math.floor(now / 1000) - 3600 * (1 + d.phase),
        process: d.kind === "dev" ? "node" : d.name, command: `${d.name} --port ${port}`, groupId: d.id, groupName: d.name,
        groupKind: d.kind, iconPath: d.iconPath, project: path ? path.split("/").pop() ?? null : null, projectPath: path,
        ageSecs: 3600 * (1 + d.phase), memoryBytes: groupMemory(d, now), cpuPercent: d.cpu, canStop: d.kind !== "system", hint: null,
      };
    }),
  );
  rows.push({
    port: 5000, connections: 0, pid: 612, startTime: Math.floor(now / 1000) - 86_400 * 3, process: "ControlCenter", command: "/System/Library/CoreServices/ControlCenter.app/Contents/MacOS/ControlCenter",
    groupId: "system", groupName: "macOS", groupKind: "system", iconPath: null, project: null, projectPath: null, ageSecs: 86_400 * 3,
    memoryBytes: 48 * MB, cpuPercent: 0.1, canStop: false, hint: "AirPlay Receiver. Turn it off in System Settings › General › AirDrop & Handoff to free the port.",
  });
  return rows.sort((a, b) => a.port - b.port);
}

export function totals(now = Date.now()) {
  const gs = liveGroups(now).map((d) => toGroup(d, now));
  return {
    cpuSecsToday: 18_400, diskReadToday: 14 * GB, diskWrittenToday: 6.2 * GB, netInToday: 3.4 * GB, netOutToday: 420 * MB,
    groups: gs.length,
  };
}

export function sensors() {
  const parts = [["cpu-p", "CPU performance cores", 58], ["cpu-e", "CPU efficiency cores", 44], ["gpu", "Graphics", 41], ["ssd", "SSD", 36], ["battery", "Battery", 31]] as const;
  return {
    parts: parts.map(([key, label, c]) => ({ key, label, state: "normal", readings: [{ name: label, label, celsius: c }] })),
    fans: [], thermal: "nominal",
  };
}

export function bluetooth(): BluetoothReport {
  return {
    powered: true,
    devices: [
      { name: "Magic Mouse", kind: "mouse", connected: true, battery: 12, left: null, right: null, case: null, vendor: "Apple" },
      { name: "AirPods Pro", kind: "headphones", connected: true, battery: null, left: 80, right: 75, case: 60, vendor: "Apple" },
      { name: "Magic Keyboard", kind: "keyboard", connected: false, battery: 64, left: null, right: null, case: null, vendor: "Apple" },
      { name: "Living Room Speaker", kind: "speaker", connected: false, battery: null, left: null, right: null, case: null, vendor: null },
    ],
  };
}

export function audio() {
  return {
    outputs: [{ id: "builtin-out", name: "MacBook Pro Speakers", isDefault: true, volume: 0.5, muted: false, transport: "built-in" }],
    inputs: [{ id: "builtin-in", name: "MacBook Pro Microphone", isDefault: true, volume: 0.7, muted: false, transport: "built-in" }],
    apps: [{ key: "com.apple.Music", name: "Music", iconPath: "/Applications/Music.app", playing: true, recording: false, volume: 1, muted: false }],
    status: "ready", error: null,
  };
}
