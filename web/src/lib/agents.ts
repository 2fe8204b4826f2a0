// What the Agents page derives from a frame: the lists, the stat strip and the card texts.
import { formatAgo, formatBytes, formatPercent, formatUsd } from "../format/format";
import { ADOPTER } from "./words";
import type { Frame, Group, PortUse, ProcessInfo, Session, SessionCost } from "../store/types";
import type { Tone } from "../kit/Status";

const SERVER_TOOLS = new Set(["dev-server", "mcp-server"]);
const FORGOTTEN = new Set(["abandoned", "stale", "ghost"]);

export const TOOL_NAMES = new Map([
  ["claude-code", "Claude Code"], ["claude-desktop", "Claude"], ["codex", "Codex"], ["cursor", "Cursor"],
  ["gemini", "Gemini"], ["ollama", "Ollama"], ["aider", "Aider"], ["lm-studio", "LM Studio"],
]);

export const TOOL_ICONS = new Map([
  ["claude-code", "/Applications/Claude.app"], ["cursor", "/Applications/Cursor.app"], ["ollama", "/Applications/Ollama.app"],
]);

export const STATE_WORDS = new Map<string, { word: string; tone: Tone }>([
  ["working", { word: "Working", tone: "good" }], ["idle", { word: "Idle", tone: "neutral" }],
  ["stale", { word: "Stale", tone: "warning" }], ["abandoned", { word: "Forgotten", tone: "ember" }],
  ["ghost", { word: "Leftover", tone: "neutral" }],
]);

export const toolName = (tool: string) => TOOL_NAMES.get(tool) ?? tool;
export const isForgotten = (s: Session) => FORGOTTEN.has(s.state);

const fin = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);
const sum = <T,>(list: T[], pick: (x: T) => number) => list.reduce((a, x) => a + fin(pick(x)), 0);
export const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

export interface AgentLists { agents: Session[]; running: Session[]; forgotten: Session[]; inUse: Session[] }

export function agentLists(frame: Pick<Frame, "sessions">): AgentLists {
  const agents = (frame.sessions ?? []).filter((s) => !SERVER_TOOLS.has(s.tool));
  return {
    agents,
    running: agents.filter((s) => s.pid != null),
    forgotten: agents.filter(isForgotten),
    inUse: agents.filter((s) => !isForgotten(s)),
  };
}

export interface StatText { label: string; value: string; unit?: string; sub: string; accent: boolean }

export function agentStats(frame: Pick<Frame, "sessions" | "orphans">): StatText[] {
  const { agents, running, forgotten } = agentLists(frame);
  const orphans = frame.orphans ?? [];
  const [held, heldUnit] = formatBytes(sum(running, (s) => s.memoryBytes), 1).split(" ");
  return [
    // The processes left behind are leftovers too: the strip counts them with the sessions whose
    // process is gone, so it never says 0 above a list of them.
    {
      label: "Running", value: String(running.length), accent: false,
      sub: plural(agents.length - running.length + leftBehindEntries(orphans, null).length, "leftover entry", "leftover entries"),
    },
    {
      label: "Held by agents", value: held, unit: heldUnit, accent: false,
      sub: orphans.length ? `+ ${formatBytes(sum(orphans, (o) => o.memoryBytes))} left behind` : "nothing left behind",
    },
    {
      label: "Forgotten", value: String(forgotten.length), accent: forgotten.length > 0,
      sub: forgotten.length ? `${formatBytes(sum(forgotten, (s) => s.memoryBytes))} you could free` : "every session in use",
    },
    {
      label: "Spend · 24h", value: formatUsd(sum(agents, (s) => s.cost?.usd24h ?? 0)), accent: false,
      sub: `${plural(sum(agents, (s) => s.cost?.toolCalls24h ?? 0), "tool call", "tool calls")} · estimated`,
    },
  ];
}

export function portsText(ports: PortUse[] | null | undefined): string {
  if (!ports?.length) return "none";
  return ports.map((p) => `:${p.port}${fin(p.connections) > 0 ? `·${p.connections}` : ""}`).join(" ");
}

// What was left behind, one entry per leftover with what it started (a browser with its helpers,
// a wrapper shell with its server), each naming its program and, apart, the project it ran in.
export interface LeftBehindEntry {
  key: string; pid: number; program: string; project: string | null; command: string;
  memoryBytes: number; ports: PortUse[]; started: number;
}

const LEFT_BEHIND = " \u00b7 left behind";

export function leftBehindEntries(orphans: readonly ProcessInfo[], groups: readonly Pick<Group, "id" | "name" | "subtitle">[] | null | undefined): LeftBehindEntry[] {
  const byPid = new Map(orphans.filter((o) => fin(o.pid) > 1).map((o) => [o.pid, o]));
  const parentOf = (o: ProcessInfo) => (fin(o.ppid) > 1 ? byPid.get(o.ppid) : undefined);
  const rootOf = (o: ProcessInfo): ProcessInfo => {
    const seen = new Set<ProcessInfo>([o]);
    let at = o;
    for (let parent = parentOf(at); parent && !seen.has(parent); parent = parentOf(at)) {
      seen.add(parent);
      at = parent;
    }
    return at;
  };
  const entries = new Map<ProcessInfo, LeftBehindEntry>();
  for (const o of orphans) {
    const root = rootOf(o);
    let e = entries.get(root);
    if (!e) {
      const group = (groups ?? []).find((g) => g.id === `orphan:${root.pid}:${root.startTime}`);
      const said = group?.subtitle?.endsWith(LEFT_BEHIND) ? group.subtitle.slice(0, -LEFT_BEHIND.length) : "";
      const program = said || group?.name || root.name;
      e = {
        key: `${root.pid}:${root.startTime}`, pid: root.pid, program, project: group && group.name !== program ? group.name : null,
        command: root.command || root.name, memoryBytes: 0, ports: [], started: -1,
      };
      entries.set(root, e);
    }
    e.memoryBytes += fin(o.memoryBytes);
    e.started += 1;
    for (const u of o.ports ?? []) if (!e.ports.some((p) => p.port === u.port)) e.ports.push(u);
  }
  return [...entries.values()];
}

// Why the processes are left behind: an agent's servers only when some agent has run.
export function leftBehindText(agentsSeen: boolean): string {
  return agentsSeen
    ? `An agent can't clean up the servers it started once it exits, so ${ADOPTER} adopts them and they run until restart. Nothing else owns these.`
    : `What started these servers has exited, so ${ADOPTER} adopted them and they run until restart. Nothing else owns these.`;
}

export function orphanPorts(p: Pick<ProcessInfo, "ports">): string {
  return (p.ports ?? []).map((u) => `:${u.port}`).join(" ");
}

export function costText(cost: SessionCost | null): string {
  if (!cost) return "—";
  const usd = fin(cost.usd);
  const day = fin(cost.usd24h);
  return day > 0.01 && usd - day > 0.5 ? `${formatUsd(usd)} · ${formatUsd(day)} today` : formatUsd(usd);
}

export function cpuText(cpu: number): string {
  const v = fin(cpu);
  return formatPercent(v, v < 10 ? 1 : 0);
}

// The later of the last recorded activity and the process start; " · reopened" when the
// process started after that activity.
export function lastActiveText(s: Pick<Session, "startTime" | "lastActive">, now = Date.now()): string {
  if (s.lastActive == null) return "unknown";
  const start = fin(s.startTime) * 1000;
  const last = fin(s.lastActive);
  return formatAgo(Math.max(last, start), now) + (start > last ? " · reopened" : "");
}

export function viaText(entrypoint: string | null): string | null {
  if (!entrypoint) return null;
  return `via ${entrypoint === "claude-desktop" ? "Claude app" : entrypoint}`;
}

export function modelsText(models: string[] | null | undefined): string {
  const shown = (models ?? []).filter((m) => !m.startsWith("<"));
  return shown.length ? shown.join(", ") : "—";
}

export function kindText(kind: string): string {
  return kind.replace("-", " ");
}

export function costNote(cost: SessionCost): string {
  return `Estimated at published API rates${cost.incompletePricing ? "; one model had no price, so this understates" : ""}. Subscription plans are billed differently.`;
}
