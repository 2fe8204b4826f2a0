// The rules of the hog tables, apart from drawing: which rows show, in what order, how long each
// share bar is, which row is the top hog and what a row's menu offers.
import type { Group, GroupKind, ProcessInfo } from "../store/types";
import { SHOW_IN_FOLDER } from "./words";

export interface Column {
  key: string;
  label: string;
  value: (g: Group) => number;
  render: (g: Group) => string;
  color?: "bar";
  width?: number;
}

export interface Sort { key: string; desc: boolean }

export const COLUMN_WIDTH = 92;
export const TREND_WIDTH = 92;
// The room a row keeps for an app's chevron, icon and a readable name; the row's padding and
// action column besides.
export const NAME_MIN = 168;
const ROW_FRAME = 14 + 36;

// What a table of `width` pixels shows: everything when it fits (or before it is measured);
// otherwise the name keeps its room and the trend goes first, then the rightmost columns, never
// the first column (the share bar) nor the one the table is sorted by.
export function fitColumns(width: number, columns: readonly Column[], trend: boolean, sortKey: string): { columns: Column[]; trend: boolean } {
  const room = width - ROW_FRAME - NAME_MIN;
  let shown = [...columns];
  const used = () => shown.reduce((a, c) => a + (c.width ?? COLUMN_WIDTH), 0);
  if (!(width > 0) || used() + (trend ? TREND_WIDTH : 0) <= room) return { columns: shown, trend };
  for (let i = shown.length - 1; i > 0 && used() > room; i--) {
    if (shown[i].key !== sortKey) shown = shown.filter((_, j) => j !== i);
  }
  return { columns: shown, trend: false };
}

const finite = (v: number) => (Number.isFinite(v) ? v : 0);

export function filterPlaceholder(n: number): string {
  return `Filter ${n} ${n === 1 ? "app" : "apps"}`;
}

// Plain lower-cased containment: the text is never a pattern, so "(" or "[" match themselves.
export function filterGroups(groups: readonly Group[], text: string): Group[] {
  const needle = text.trim().toLowerCase();
  if (!needle) return [...groups];
  return groups.filter((g) => (g.name ?? "").toLowerCase().includes(needle) || (g.subtitle ?? "").toLowerCase().includes(needle));
}

// Array sort is stable, so equal values keep the frame's order.
export function sortGroups(groups: readonly Group[], column: Column | undefined, desc: boolean): Group[] {
  if (!column) return [...groups];
  const sign = desc ? -1 : 1;
  return [...groups].sort((a, b) => sign * (finite(column.value(a)) - finite(column.value(b))));
}

// Whatever names the busiest or the biggest (a group of the frame, a usage row of the day) does
// it by the program's one rule: the busiest app, of equals the later in the list, unless the OS's
// own processes together use more, in which case they are the ones named.
interface Ranked { kind: string | null }

export function usingTheMost<T extends Ranked>(items: readonly T[], pick: (g: T) => number): T | null {
  let app: T | null = null;
  let system: T | null = null;
  for (const g of items) {
    if (g.kind === "system") system ??= g;
    else if (!app || !(finite(pick(app)) > finite(pick(g)))) app = g;
  }
  return system && finite(pick(system)) > (app ? finite(pick(app)) : 0) ? system : app;
}

// The busiest for a ranked list: the one usingTheMost names, then the other apps, largest first
// and equals in list order.
export function rankedUsers<T extends Ranked>(items: readonly T[], pick: (g: T) => number, n: number): T[] {
  const apps = items
    .map((g, i) => ({ g, i }))
    .filter(({ g }) => g.kind !== "system")
    .sort((a, b) => finite(pick(b.g)) - finite(pick(a.g)) || a.i - b.i)
    .map((x) => x.g);
  const top = usingTheMost(items, pick);
  return (top ? [top, ...apps.filter((g) => g !== top)] : apps).slice(0, n);
}

export function nextSort(sort: Sort, key: string): Sort {
  return sort.key === key ? { key, desc: !sort.desc } : { key, desc: true };
}

// The largest first-column value among all given groups, filtered or not; never 0, so a share
// is always a number.
export function shareTop(groups: readonly Group[], first: Column): number {
  let top = 1e-9;
  for (const g of groups) top = Math.max(top, finite(first.value(g)));
  return top;
}

export function shareOf(g: Group, first: Column, top: number): number {
  const s = finite(first.value(g)) / top;
  return Number.isFinite(s) ? Math.min(1, Math.max(0, s)) : 0;
}

export function isTopHog(g: Group, first: Column, top: number): boolean {
  return shareOf(g, first, top) >= 0.999 && finite(first.value(g)) > 0 && g.kind !== "system";
}

// Percent of the track the bar covers: a sliver stays visible for tiny shares.
export function barPercent(share: number): number {
  return Math.max(2, (Number.isFinite(share) ? share : 0) * 100);
}

export type MenuItem =
  | { type: "action"; label: string; kind: string; target: string; disabled: boolean; danger?: boolean }
  | { type: "reveal"; label: string; path: string };

// The folder a row menu reveals; a command-line tool falls back to its executable.
export function menuRevealPath(g: Group): string | null {
  if (g.kind === "app") return g.iconPath || null;
  if (g.projectPath) return g.projectPath;
  if (g.kind === "cli") return g.iconPath || null;
  return null;
}

// The drawer reveals only what the group stands for: the app, or the folder it works in.
export function drawerRevealPath(g: Group): string | null {
  return (g.kind === "app" ? g.iconPath : g.projectPath) || null;
}

export function menuItems(g: Group): MenuItem[] {
  const items: MenuItem[] = [];
  const disabled = !g.canQuit;
  if (g.kind === "app") {
    items.push({ type: "action", label: `Quit ${g.name}`, kind: "quit-group", target: g.id, disabled });
    items.push({ type: "action", label: `Restart ${g.name}`, kind: "restart-group", target: g.id, disabled });
    items.push({ type: "action", label: "Force Quit…", kind: "force-quit-group", target: g.id, disabled, danger: true });
  } else if (g.kind !== "system") {
    items.push({ type: "action", label: g.kind === "ai" ? "Stop session" : "Stop", kind: "stop-group", target: g.id, disabled });
  }
  const path = menuRevealPath(g);
  if (path) items.push({ type: "reveal", label: SHOW_IN_FOLDER, path });
  return items;
}

export function kindLabel(kind: GroupKind | string, os: string): string {
  switch (kind) {
    case "app": return "App";
    case "ai": return "Agent";
    case "dev": return "Dev server";
    case "cli": return "Command-line tool";
    case "system": return os;
    default: return "";
  }
}

export const PROCESS_ROWS_MAX = 30;
export const DRAWER_PROCESSES_MAX = 40;

export function moreLine(count: number, shown: number): string | null {
  return count > shown ? `and ${count - shown} more` : null;
}

// A group's storage and traffic rates are sums over the processes whose counters could be read;
// with any that could not (another user's), the sum is not the group's figure and is not shown.
export function ioMeasured(g: Pick<Group, "ioUnmeasured">): boolean {
  return !(finite(g.ioUnmeasured) > 0);
}

export const NOT_MEASURED = "—";

export function ioNotMeasuredText(g: Pick<Group, "ioUnmeasured" | "processCount">): string {
  const n = finite(g.ioUnmeasured);
  return n >= finite(g.processCount) ? "not measured for its processes" : `not measured for ${n} of its ${finite(g.processCount)} processes`;
}

// A rate column of the group's I/O: unmeasured groups read a dash and sort with the idle ones.
export function ioColumn(c: Column): Column {
  return { ...c, value: (g) => (ioMeasured(g) ? c.value(g) : 0), render: (g) => (ioMeasured(g) ? c.render(g) : NOT_MEASURED) };
}

export function processCountText(n: number): string {
  return `${n} ${n === 1 ? "process" : "processes"}`;
}

// Joules below one watt-hour read as joules, so a small figure never shows as "0.0 Wh".
export function energyText(joules: number): string {
  const j = Math.max(0, finite(joules));
  return j >= 3600 ? `${(j / 3600).toFixed(1)} Wh` : `${j.toFixed(0)} J`;
}

// Another account's group: the program keeps it apart from the user's under an id holding the
// account's uid, and names it "{program} ({account})". The account, or null for the user's own
// and the OS's groups.
export function groupAccount(g: Pick<Group, "id" | "name">): string | null {
  if (!g.id.startsWith("user:")) return null;
  const named = /\(([^()]+)\)$/.exec(g.name);
  return named ? named[1] : "another account";
}

// The group that holds Brevolin's own process: the user's, never offered to quit, named after it.
export function isBrevolinItself(g: Pick<Group, "id" | "name" | "kind" | "canQuit">): boolean {
  return !g.canQuit && g.kind !== "system" && groupAccount(g) === null && g.name.toLowerCase() === "brevolin";
}

// "su", "su and sudo", "a, b, c and 2 more": the processes a group holds, by name, as the
// program's refusal names them.
export function heldNames(names: readonly string[]): string {
  const NAMED = 3;
  const said = names.slice(0, NAMED);
  if (names.length > NAMED) said.push(`${names.length - NAMED} more`);
  return said.length > 1 ? `${said.slice(0, -1).join(", ")} and ${said[said.length - 1]}` : (said[0] ?? "");
}

// The OS's processes a group of the user's holds (`su` typed in an app's terminal), by name: the
// rows that are not the user's yet were read from the kernel. Another account's processes are
// never in a group of the user's, so they are the OS's. None while the list is not known, or
// when nothing of the user's is in it.
function osHeld(rows: readonly ProcessInfo[] | null): string[] {
  if (!rows || !rows.some((p) => p.ours)) return [];
  const held = rows.filter((p) => !p.ours && !p.approximate);
  if (held.some((p) => p.name.toLowerCase() === "brevolin")) return [];
  // The program sorts names by their bytes; for UTF-16 that is the code point order.
  return [...new Set(held.map((p) => p.name))].sort((a, b) => {
    const x = [...a].map((c) => c.codePointAt(0) ?? 0), y = [...b].map((c) => c.codePointAt(0) ?? 0);
    for (let i = 0; i < Math.min(x.length, y.length); i++) if (x[i] !== y[i]) return x[i] - y[i];
    return x.length - y.length;
  });
}

// The drawer's word on a group it offers no action for: whose it is, or what it is. `rows` are
// the group's processes as listed, null until they are; what only they tell waits for them.
export function leftAloneNote(g: Pick<Group, "id" | "name" | "kind" | "canQuit">, os: string, rows: readonly ProcessInfo[] | null = null): string | null {
  if (g.canQuit) return null;
  const account = groupAccount(g);
  if (account) return `Belongs to another account, ${account} — Brevolin leaves it alone.`;
  if (isBrevolinItself(g)) return "This is Brevolin itself. It can't be stopped from here.";
  if (g.kind === "system") return `Part of ${os} — Brevolin leaves it alone.`;
  const held = osHeld(rows);
  if (held.length > 0) return `Holds ${heldNames(held)}, which ${held.length === 1 ? "is" : "are"} part of ${os} — Brevolin leaves it alone.`;
  if (!rows) return null;
  return `Part of ${os} or another user — Brevolin leaves it alone.`;
}

// The ports a group listens on. Where its processes' sockets could not be read (another
// account's, the OS's), their ports are unknown, not absent.
export function groupPortsText(g: Pick<Group, "ports" | "ioUnmeasured">): string {
  const ports = (g.ports ?? []).map((p) => `:${p.port}`).join(" ");
  if (ports) return ports;
  return ioMeasured(g) ? "no ports" : "ports not measured";
}
