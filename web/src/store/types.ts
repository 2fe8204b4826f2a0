// Records as the native side writes them; the page reads only these keys.

export type Severity = "critical" | "warning" | "info";
export type VerdictLevel = "good" | "watch" | "act";
export type GroupKind = "app" | "ai" | "dev" | "cli" | "system";

export interface PortUse { port: number; connections: number }

export interface ProcessInfo {
  pid: number; ppid: number; startTime: number; name: string; command: string;
  memoryBytes: number; cpuPercent: number; kind: string; orphaned: boolean;
  ports: PortUse[]; ours: boolean; approximate: boolean;
}

export interface Group {
  id: string; kind: GroupKind; name: string; subtitle: string | null; iconPath: string | null;
  tool: string | null; projectPath: string | null; cpu: number; memory: number; energyW: number;
  diskReadBps: number; diskWriteBps: number; netInBps: number; netOutBps: number;
  processCount: number; ports: PortUse[]; approximate: boolean; ageSecs: number; canQuit: boolean;
  // How many of its processes' storage and network counters could not be read (another user's):
  // with any, its I/O and traffic rates are not its whole figures.
  ioUnmeasured: number;
}

export interface SessionCost {
  usd: number; usd24h: number; toolCalls24h: number; turns: number; toolCalls: number;
  inputTokens: number; outputTokens: number; cacheReadTokens: number; cacheWriteTokens: number;
  models: string[]; incompletePricing: boolean;
}

export interface Session {
  id: string; tool: string; name: string; project: string | null; projectPath: string | null;
  gitBranch: string | null; pid: number | null; startTime: number | null; startedAt: number | null;
  lastActive: number | null; state: string; memoryBytes: number; cpuPercent: number;
  processes: ProcessInfo[]; cost: SessionCost | null; entrypoint: string | null; ports: PortUse[];
  verdict: string;
}

export interface InsightAction { kind: string; label: string; target: string; predictedBytes: number }

export interface Insight {
  id: string; kind: string; severity: Severity; title: string; detail: string; advice: string;
  groupId: string | null; iconPath: string | null; action: InsightAction | null;
  evidence: number[]; firstSeen: number;
}

export interface Verdict {
  level: VerdictLevel; headline: string; detail: string; reclaimableBytes: number; reclaimableCount: number;
}

export interface Fan { index: number; rpm: number; min: number; max: number }
export interface SensorSummary {
  cpu: number | null; gpu: number | null; soc: number | null; ssd: number | null; battery: number | null;
  hottest: [string, number] | null; fans: Fan[]; sensorCount: number;
}

export interface SystemStats {
  cpu: { total: number; user: number; system: number; perCore: number[]; load: number[] };
  memory: {
    total: number; used: number; app: number; wired: number; compressed: number; cached: number;
    free: number; swapUsed: number; swapTotal: number; pressure: string; pressurePct: number;
  };
  disk: { total: number; free: number; readBps: number; writeBps: number; readTotal: number; writeTotal: number };
  network: { inBps: number; outBps: number; inTotal: number; outTotal: number };
  gpu: { name: string; utilization: number; memoryUsed: number } | null;
  power: {
    level: number; charging: boolean; pluggedIn: boolean; watts: number; cycleCount: number;
    health: number; temperatureC: number | null; minutesToEmpty: number | null; minutesToFull: number | null;
  } | null;
  thermal: string; uptimeSecs: number; appsWatts: number; processCount: number;
  approximateCount: number; sensors: SensorSummary | null;
}

export interface Frame {
  t: number; system: SystemStats; groups: Group[]; sessions: Session[]; orphans: ProcessInfo[];
  insights: Insight[]; verdict: Verdict; warnings: string[]; intervalSecs: number;
  // The seconds the sample's rates stand for.
  sampleSecs: number;
}

export interface MachineInfo {
  name: string; model: string; chip: string; cores: number; performanceCores: number;
  efficiencyCores: number; memory: number; os: string; hasBattery: boolean;
  // The user's home folder and where the stores live, so paths can be shown as the user knows them.
  home?: string; supportDir?: string;
  // Whether the OS counts energy per process; without it every app's energy reads 0 unmeasured.
  energyPerProcess?: boolean;
}

export type TextSize = "auto" | "85" | "100" | "115" | "130" | "150";

export interface Config {
  launchAtLogin: boolean; notifications: boolean; menuBar: string[]; menuBarSeparate: boolean;
  menuBarStyle: string; fastSecs: number; idleSecs: number; cpuScale: "mac" | "core";
  networkUnit: "bytes" | "bits"; temperatureUnit: "c" | "f"; theme: "system" | "light" | "dark";
  textSize: TextSize; hiddenScreens: string[]; pulseTiles: string[]; cpuHogPercent: number;
  cpuHogMinutes: number; memoryGrowthGb: number; diskBurstGb: number; networkBurstGb: number;
  idleDevHours: number; staleHours: number; abandonedHours: number; onboarded: boolean;
  seenVersion: string; snoozed: Record<string, number>;
}

type Top = [string, number] | null;
export interface SysPoint {
  t: number; cpu: number; cpuUser: number; cpuSystem: number; cpuMax: number; memUsed: number;
  memApp: number; memWired: number; memCompressed: number; memCached: number; pressure: number;
  swap: number; diskRead: number; diskWrite: number; netIn: number; netOut: number; gpu: number;
  watts: number; battery: number; cpuTemp: number; fan: number; topCpu: Top; topMem: Top;
  topDisk: Top; topNet: Top;
  // The seconds its rates were measured over: a rate times these is the bytes counted.
  seconds: number;
}

export interface ActionPreview {
  title: string; verb: string; processes: ProcessInfo[]; predictedBytes: number; ports: number[];
  caution: string | null; blocked: number;
}

export interface SignalOutcome { pid: number; result: string }

export interface ActionOutcome {
  outcomes: SignalOutcome[]; predictedBytes: number; freedBytes: number; settledMs: number;
  freedPorts: number[]; summary: string;
}

export interface ActionRecord {
  t: number; kind: string; target: string; predictedBytes: number; freedBytes: number; summary: string;
}

// What this copy of the program cannot do, each with the reason in the user's words.
export interface BuildLimits { updates: string | null; launchAtLogin: string | null }

export interface UpdateStatus {
  current: string; available: string | null; notes: string | null; checkedAt: number | null; error: string | null;
}

export interface GroupSeries { t: number[]; cpu: number[]; memory: number[] }

// A port whose process cannot be read (another account's, the OS's, or one of the user's own
// programs that made itself unreadable) has null for what only the process could tell (pid,
// start, names, age, memory, CPU). `yours`: the listening socket is the user's account's.
export interface PortEntry {
  port: number; connections: number; pid: number | null; startTime: number | null; process: string | null; command: string | null;
  groupId: string; groupName: string; groupKind: GroupKind | null; iconPath: string | null; project: string | null;
  projectPath: string | null; ageSecs: number | null; memoryBytes: number | null; cpuPercent: number | null; canStop: boolean; hint: string | null;
  yours?: boolean;
}

export type DeviceKind = "mouse" | "keyboard" | "trackpad" | "headphones" | "speaker" | "phone" | "watch" | "tablet" | "other";

export interface BluetoothDevice {
  name: string; kind: DeviceKind; connected: boolean; battery: number | null; left: number | null;
  right: number | null; case: number | null; vendor: string | null;
}

export interface BluetoothReport { powered: boolean | null; devices: BluetoothDevice[] }

// Answers of the report commands, in the shapes the program writes them.

export interface Usage {
  id: string; name: string; kind: GroupKind | null; iconPath: string | null; cpuSecs: number; memByteSecs: number;
  peakMemory: number; diskRead: number; diskWrite: number; netIn: number; netOut: number; energyJ: number; seconds: number;
  // Of `seconds`, those with some of its processes' I/O counters unread; absent from older programs.
  ioUnmeasuredSecs?: number;
}

export interface Totals {
  netInToday: number; netOutToday: number; netInWeek: number; netOutWeek: number; diskWrittenToday: number; cpuAvgToday: number;
}

export type SensorState = "idle" | "cool" | "warm" | "hot";

export interface SensorPart {
  key: string; label: string; hottest: number | null; average: number | null; sensors: number; warmAt: number;
  hotAt: number; limit: number; state: SensorState;
}

export interface SensorReading { name: string; label: string; group: string; celsius: number }

export interface SensorsReport { parts: SensorPart[]; sensors: SensorReading[] }

export interface AudioDevice {
  id: number; name: string; transport: string; isDefault: boolean; volume: number | null; muted: boolean | null;
  canSetVolume: boolean; canMute: boolean; sampleRate: number; inUse: boolean;
}

export interface AudioApp {
  key: string; name: string; pid: number; iconPath: string | null; playing: boolean; listening: boolean; volume: number;
  muted: boolean; controlled: boolean;
}

export type MixerStatus = "ready" | "unsupported" | "denied" | "ask";
export interface AudioReport { outputs: AudioDevice[]; inputs: AudioDevice[]; apps: AudioApp[]; mixer: MixerStatus }
