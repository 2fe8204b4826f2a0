// The demo's read-side answers: history, usage, series and the smaller reports.
import type { BluetoothReport, PortEntry, SensorState, SensorsReport, SysPoint, Totals, Usage } from "../../store/types";
import { DEMO_OS, groups, liveGroups, processesOf, wave, groupMemory } from "./world";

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
      gpu: wave(14, 8, t), watts: -wave(8, 9, t), battery: 78, cpuTemp: 52 + wave(8, 10, t), fan: Math.round(1250 + wave(400, 12, t)),
      topCpu: ["Google Chrome", wave(18, 11, t)], topMem: null, topDisk: null, topNet: null, seconds: step,
    });
  }
  return out;
}

// Hours the demo machine was on within each period, so the totals grow with the period and a
// processor time never exceeds what the group's rate allows.
const USAGE_HOURS: Record<string, number> = { today: 9, "24h": 14, "7d": 62, "30d": 240 };

export function usage(range: unknown = "24h", now = Date.now()): Usage[] {
  const seconds = 3600 * (USAGE_HOURS[String(range)] ?? USAGE_HOURS["24h"]);
  return liveGroups(now).map((d) => ({
    id: d.id, name: d.name, kind: d.kind, iconPath: d.iconPath, cpuSecs: (d.cpu / 100) * seconds, memByteSecs: d.mem * seconds,
    peakMemory: d.mem * 1.2, diskRead: d.cpu * 9000 * seconds, diskWrite: d.cpu * 6000 * seconds, netIn: d.cpu * 4000 * seconds,
    netOut: d.cpu * 900 * seconds, energyJ: (d.cpu / 25) * seconds, seconds, ioUnmeasuredSecs: d.ioUnmeasured > 0 ? seconds : 0,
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
        yours: d.kind !== "system",
      };
    }),
  );
  rows.push({
    port: 631, connections: 0, pid: 612, startTime: Math.floor(now / 1000) - 86_400 * 3, process: "cupsd", command: "/usr/sbin/cupsd -l",
    groupId: "system", groupName: DEMO_OS, groupKind: "system", iconPath: null, project: null, projectPath: null, ageSecs: 86_400 * 3,
    memoryBytes: 48 * MB, cpuPercent: 0.1, canStop: false, hint: null, yours: false,
  });
  return rows.sort((a, b) => a.port - b.port);
}

// The demo's counts come from the points it draws, so its figures agree as the program's do.
const counted = (points: SysPoint[], key: "diskWrite" | "netIn" | "netOut", from = -Infinity) =>
  points.reduce((sum, p) => (p.t >= from ? sum + p[key] * p.seconds : sum), 0);

export function totals(now = Date.now()): Totals {
  const day = history("24h", now);
  const week = history("7d", now);
  const midnight = new Date(now).setHours(0, 0, 0, 0);
  return {
    netInToday: counted(day, "netIn", midnight), netOutToday: counted(day, "netOut", midnight),
    netInWeek: counted(week, "netIn"), netOutWeek: counted(week, "netOut"), diskWrittenToday: counted(day, "diskWrite", midnight),
    cpuAvgToday: 14.2,
  };
}

// Parts in the program's table order, with its limits; the readings drift with the demo's waves.
const PARTS: [string, string, number, number, number][] = [
  ["cpu-p", "Performance cores", 75, 95, 105],
  ["cpu-e", "Efficiency cores", 75, 95, 105],
  ["gpu", "Graphics", 75, 95, 105],
  ["ane", "Neural Engine", 75, 95, 105],
  ["soc", "Chip", 75, 95, 105],
  ["ssd", "Storage", 55, 70, 85],
  ["battery", "Battery", 38, 42, 45],
];

const READINGS: [string, string, string, number][] = [
  ["Tp01", "P-core 1", "cpu-p", 58], ["Tp05", "P-core 2", "cpu-p", 61], ["Tp09", "P-core 3", "cpu-p", 55], ["Tp0D", "P-core 4", "cpu-p", 57],
  ["Te05", "E-core 1", "cpu-e", 44], ["Te0L", "E-core 2", "cpu-e", 46],
  ["Tg05", "GPU 1", "gpu", 41], ["Tg0D", "GPU 2", "gpu", 43],
  ["Ts0P", "Chip 1", "soc", 49],
  ["TH0x", "NAND", "ssd", 36],
  ["TB1T", "Battery 1", "battery", 31], ["TB2T", "Battery 2", "battery", 30],
];

export function sensors(now = Date.now()): SensorsReport {
  const list = READINGS.map(([name, label, group, c], i) => ({ name, label, group, celsius: Math.round((c + wave(3, i, now)) * 10) / 10 }));
  const parts = PARTS.map(([key, label, warmAt, hotAt, limit]) => {
    const mine = list.filter((r) => r.group === key).map((r) => r.celsius);
    const hottest = mine.length ? Math.max(...mine) : null;
    const average = mine.length ? mine.reduce((a, b) => a + b, 0) / mine.length : null;
    const state: SensorState = hottest === null ? "idle" : hottest >= hotAt ? "hot" : hottest >= warmAt ? "warm" : "cool";
    return { key, label, hottest, average, sensors: mine.length, warmAt, hotAt, limit, state };
  });
  return { parts, sensors: list };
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

