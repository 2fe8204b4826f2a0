// The simulated computer behind the demo backend: a fixed set of groups whose figures move with
// sine waves of the seconds since load and a pseudo-random factor that changes every 2 s.
import type { Group, GroupKind, ProcessInfo, Session } from "../../store/types";

export const loadedAt = Date.now();
// The OS the demo pretends to run on: its group is named after it, as the program names it.
export const DEMO_OS = "Debian GNU/Linux";
const GB = 1024 ** 3;
const MB = 1024 ** 2;

export interface DemoGroup {
  id: string; kind: GroupKind; name: string; subtitle: string | null; iconPath: string | null; tool: string | null;
  projectPath: string | null; cpu: number; mem: number; procs: number; canQuit: boolean; approximate: boolean;
  ports: number[]; phase: number; ioUnmeasured: number;
}

const g = (id: string, kind: GroupKind, name: string, cpu: number, memMb: number, procs: number, extra: Partial<DemoGroup> = {}): DemoGroup => ({
  id, kind, name, subtitle: null, iconPath: kind === "app" ? `/Applications/${name}.app` : null, tool: null,
  projectPath: null, cpu, mem: memMb * MB, procs, canQuit: true, approximate: false, ports: [], phase: id.length, ioUnmeasured: 0, ...extra,
});

export const groups: DemoGroup[] = [
  g("app:com.google.Chrome", "app", "Google Chrome", 18, 2400, 34),
  g("app:com.todesktop.cursor", "app", "Cursor", 12, 1800, 21),
  g("app:com.anthropic.claude", "app", "Claude", 4, 620, 6),
  g("app:com.apple.Safari", "app", "Safari", 3, 540, 9),
  g("ai:ollama", "ai", "Ollama", 6, 4200, 2, { tool: "ollama", iconPath: "/Applications/Ollama.app", ports: [11434] }),
  g("app:com.figma.Desktop", "app", "Figma", 7, 980, 5),
  g("app:net.whatsapp.WhatsApp", "app", "WhatsApp", 1, 310, 3),
  g("app:com.apple.Music", "app", "Music", 2, 260, 3),
  g("app:com.apple.Terminal", "app", "Terminal", 1, 120, 4),
  g("app:com.microsoft.OneDrive", "app", "OneDrive", 1, 180, 3),
  g("app:com.apple.Preview", "app", "Preview", 0.2, 140, 1),
  g("app:org.gnome.Nautilus", "app", "Files", 0.6, 210, 1, { iconPath: "/usr/share/applications/org.gnome.Nautilus.desktop" }),
  g("app:app.brevolin.desktop", "app", "Brevolin", 0.8, 95, 1, { canQuit: false }),
  g("session:claude-1", "ai", "Claude Code · brevolin", 9, 720, 4, { tool: "claude-code", projectPath: "/home/robin/code/brevolin", subtitle: "~/code/brevolin" }),
  g("session:codex-1", "ai", "Codex · site", 0.1, 380, 2, { tool: "codex", projectPath: "/home/robin/code/site", subtitle: "~/code/site" }),
  g("dev:vite-3000", "dev", "vite", 0.3, 240, 2, { tool: "dev-server", projectPath: "/home/robin/code/site", ports: [5173] }),
  g("cli:postgres", "cli", "postgres", 0.5, 160, 7, { ports: [5432] }),
  g("cli:redis-server", "cli", "redis-server", 0.2, 40, 1, { ports: [6379] }),
  // Most of the OS's processes belong to root and the system users: their I/O counters are theirs.
  g("system", "system", DEMO_OS, 14, 3900, 641, { canQuit: false, approximate: true, ioUnmeasured: 598 }),
];

export const removed = new Set<string>();
export const shrunk = new Map<string, number>();

// A deterministic hash so the figures look alive without Math.random's drift in tests.
function noise(seed: number): number {
  const x = Math.sin(seed * 12.9898) * 43758.5453;
  return x - Math.floor(x);
}

export function secsSinceLoad(now = Date.now()): number {
  return (now - loadedAt) / 1000;
}

export function wave(base: number, phase: number, now = Date.now()): number {
  const s = secsSinceLoad(now);
  const tick = Math.floor(now / 2000);
  const f = 0.75 + 0.5 * noise(tick + phase * 31);
  return Math.max(0, base * (0.7 + 0.3 * Math.sin(s / 20 + phase)) * f);
}

export function liveGroups(_now?: number): DemoGroup[] {
  return groups.filter((x) => !removed.has(x.id));
}

export function groupMemory(d: DemoGroup, now = Date.now()): number {
  let mem = d.mem * (0.95 + 0.05 * Math.sin(secsSinceLoad(now) / 30 + d.phase));
  if (d.id === "app:com.google.Chrome") mem *= 1 + Math.min(secsSinceLoad(now), 900) / 900; // grows for 15 minutes
  return Math.round(mem * (shrunk.get(d.id) ?? 1));
}

export function toGroup(d: DemoGroup, now = Date.now()): Group {
  const cpu = wave(d.cpu, d.phase, now);
  return {
    id: d.id, kind: d.kind, name: d.name, subtitle: d.subtitle, iconPath: d.iconPath, tool: d.tool,
    projectPath: d.projectPath, cpu, memory: groupMemory(d, now), energyW: cpu / 25,
    diskReadBps: wave(d.cpu * 9000, d.phase + 1, now), diskWriteBps: wave(d.cpu * 6000, d.phase + 2, now),
    netInBps: wave(d.cpu * 4000, d.phase + 3, now), netOutBps: wave(d.cpu * 900, d.phase + 4, now),
    processCount: d.procs, ports: d.ports.map((port) => ({ port, connections: 1 })), approximate: d.approximate,
    ageSecs: Math.round(3600 * (1 + d.phase) + secsSinceLoad(now)), canQuit: d.canQuit, ioUnmeasured: d.ioUnmeasured,
  };
}

// As many processes as the group counts, so the lists agree with it and long ones are cut.
export function processesOf(d: DemoGroup, now = Date.now()): ProcessInfo[] {
  const n = d.procs;
  const mem = groupMemory(d, now);
  const out: ProcessInfo[] = [];
  for (let i = 0; i < n; i++) {
    const name = d.kind === "app" && i > 0 ? `${d.name} Helper${i % 3 === 1 ? " (Renderer)" : i % 3 === 2 ? " (GPU)" : ""}` : d.kind === "system" ? systemPath(i).split("/").pop() ?? "" : d.name;
    out.push({
      pid: i < 12 ? 400 + d.phase * 97 + i : 30_000 + groups.indexOf(d) * 1000 + i, ppid: i === 0 ? 1 : 400 + d.phase * 97, startTime: Math.floor(loadedAt / 1000) - 3600 * (1 + d.phase),
      name, command: d.kind === "system" ? systemPath(i) : `${d.iconPath ?? "/usr/local/bin/" + d.name}`,
      memoryBytes: Math.round(mem / (i + 2)), cpuPercent: wave(d.cpu / (i + 1), d.phase + i, now), kind: "other",
      orphaned: false, ports: i === 0 ? d.ports.map((port) => ({ port, connections: 1 })) : [], ours: d.kind !== "system", approximate: d.approximate,
    });
  }
  return out;
}

// The demo is a Debian desktop: its own processes are the ones such a machine runs.
const SYSTEM_PATHS = [
  "/usr/lib/systemd/systemd", "/usr/lib/xorg/Xorg", "/usr/bin/gnome-shell", "/usr/bin/pipewire", "/usr/bin/wireplumber",
  "/usr/sbin/NetworkManager", "/usr/libexec/tracker-miner-fs-3", "/usr/lib/systemd/systemd-journald",
  "/usr/libexec/bluetooth/bluetoothd", "/usr/bin/dbus-daemon", "/usr/libexec/udisks2/udisksd", "/usr/lib/systemd/systemd-logind",
];
const systemPath = (i: number) => SYSTEM_PATHS[i % SYSTEM_PATHS.length] ?? "/usr/lib/systemd/systemd";

export function sessions(now = Date.now()): Session[] {
  const out: Session[] = [];
  const base = { gitBranch: "main", cost: null, entrypoint: null, ports: [] };
  const procs = (id: string) => {
    const d = groups.find((x) => x.id === id);
    return d ? processesOf(d, now).map((p, i) => ({ ...p, kind: i === 0 ? "agent" : "dev-server" })) : [];
  };
  if (!removed.has("session:claude-1")) {
    out.push({
      ...base, id: "claude-1", tool: "claude-code", name: "brevolin", project: "brevolin", projectPath: "/home/robin/code/brevolin",
      pid: 5120, startTime: Math.floor(loadedAt / 1000) - 5400, startedAt: loadedAt - 5_400_000, lastActive: now - 20_000,
      state: "working", memoryBytes: 720 * MB, cpuPercent: wave(9, 3, now), processes: procs("session:claude-1"),
      entrypoint: "cli", ports: [{ port: 5173, connections: 2 }],
      cost: { usd: 41.2, usd24h: 3.1, toolCalls24h: 212, turns: 64, toolCalls: 240, inputTokens: 1_200_000, outputTokens: 180_000, cacheReadTokens: 9_400_000, cacheWriteTokens: 400_000, models: ["claude-sonnet-4-5", "<synthetic>"], incompletePricing: false },
      verdict: "Working right now.",
    });
  }
  if (!removed.has("session:codex-1")) {
    out.push({
      ...base, id: "codex-1", tool: "codex", name: "site", project: "site", projectPath: "/home/robin/code/site",
      pid: 6130, startTime: Math.floor(loadedAt / 1000) - 200_000, startedAt: loadedAt - 200_000_000, lastActive: now - 190_000_000,
      state: "abandoned", memoryBytes: 380 * MB, cpuPercent: 0.1, processes: procs("session:codex-1"), verdict: "Untouched for 2d 4h. Almost certainly forgotten.",
    });
  }
  out.push({
    ...base, id: "claude-code:5e1f", tool: "claude-code", name: "experiments", project: "experiments", projectPath: "~/code/experiments",
    gitBranch: "try-wasm", pid: null, startTime: null, startedAt: null, lastActive: now - 260_000_000, state: "ghost", memoryBytes: 0,
    cpuPercent: 0, processes: [], verdict: "Recorded as running, but the process is gone. Leftover entry.",
  });
  return out;
}

export const totalMemory = 16 * GB;

// Servers whose agent session has ended; "clean-orphans" takes them all.
export function orphans(now = Date.now()): ProcessInfo[] {
  if (removed.has("orphans")) return [];
  const start = Math.floor(loadedAt / 1000) - 86_400;
  const row = (pid: number, name: string, command: string, mb: number, ports: number[]): ProcessInfo => ({
    pid, ppid: 1, startTime: start, name, command, memoryBytes: Math.round(mb * MB * (0.98 + 0.02 * Math.sin(secsSinceLoad(now) / 40))),
    cpuPercent: 0, kind: name === "node" ? "dev-server" : "mcp-server", orphaned: true,
    ports: ports.map((port) => ({ port, connections: 0 })), ours: true, approximate: false,
  });
  return [
    row(7311, "node", "node ~/code/site/node_modules/.bin/vite --port 5174", 212, [5174]),
    row(7342, "mcp-server-github", "npx @modelcontextprotocol/server-github", 88, []),
  ];
}
