// Project folders with something running in them, and the ports table's search.
import type { Group, PortEntry } from "../store/types";

export interface Project {
  path: string;
  name: string;
  groups: Group[];
  memory: number;
  ports: PortEntry[];
}

export function projectName(path: string): string {
  const parts = path.split("/").filter((p) => p !== "");
  return parts.length > 0 ? parts[parts.length - 1] : path;
}

// One project per distinct folder of the agents and dev servers, largest memory first.
export function buildProjects(groups: readonly Group[], ports: readonly PortEntry[]): Project[] {
  const byPath = new Map<string, Project>();
  for (const g of groups) {
    if ((g.kind !== "ai" && g.kind !== "dev") || !g.projectPath || g.projectPath === "/") continue;
    let p = byPath.get(g.projectPath);
    if (!p) {
      p = { path: g.projectPath, name: projectName(g.projectPath), groups: [], memory: 0, ports: [] };
      byPath.set(g.projectPath, p);
    }
    p.groups.push(g);
    p.memory += Number.isFinite(g.memory) ? g.memory : 0;
  }
  for (const row of ports) {
    if (row.projectPath) byPath.get(row.projectPath)?.ports.push(row);
  }
  // A stable sort keeps equal memories in the frame's order.
  return [...byPath.values()].sort((a, b) => b.memory - a.memory);
}

// "/Users/robin/x" and the user's real home folder both read "~/x".
export function shortenHome(path: string, home?: string | null): string {
  const h = home && home !== "/" ? home.replace(/\/+$/, "") : null;
  if (h && (path === h || path.startsWith(`${h}/`))) return `~${path.slice(h.length)}`;
  const mac = /^\/Users\/[^/]+(?=\/|$)/.exec(path);
  return mac ? `~${path.slice(mac[0].length)}` : path;
}

export function searchQuery(text: string): string {
  const t = text.trim();
  return (t.startsWith(":") ? t.slice(1) : t).toLowerCase();
}

// Plain substring tests: what the user types is never a pattern.
export function filterPorts(rows: readonly PortEntry[], text: string): PortEntry[] {
  const q = searchQuery(text);
  if (q === "") return [...rows];
  return rows.filter(
    (r) =>
      String(r.port).includes(q) ||
      (r.groupName ?? "").toLowerCase().includes(q) ||
      (r.project ?? "").toLowerCase().includes(q) ||
      (r.process ?? "").toLowerCase().includes(q),
  );
}

// The hint up to its first full stop, as the project column shows it.
export function firstSentence(hint: string): string {
  const i = hint.indexOf(".");
  return i < 0 ? hint : hint.slice(0, i);
}

// What a port row says of where it belongs, the same on every page: the holder's own words when
// it has them (Brevolin's own port is "Brevolin itself", wherever the program was started), else
// its project.
export function portPlace(row: Pick<PortEntry, "hint" | "project">): string | null {
  return row.hint ? firstSentence(row.hint) : (row.project ?? null);
}

// A port whose process cannot be read: another account's or the OS's, or one of the user's own
// programs that made itself unreadable, known from the kernel's socket table alone.
export const hiddenHolder = (row: Pick<PortEntry, "pid">): boolean => row.pid == null;

// A port held by someone other than the user: the OS or another account.
export const othersPort = (row: Pick<PortEntry, "pid" | "yours">): boolean => hiddenHolder(row) && row.yours !== true;

// What a port row shows in place of "Free port": the OS's name for the OS's own listeners,
// "Another account" for another person's, "Not readable" for the user's own whose program cannot
// be read, and the holder's name for any other (Brevolin's own port is not the OS's).
export function keptBy(row: Pick<PortEntry, "groupKind" | "groupName" | "hint" | "pid" | "yours">, os: string): { text: string; tip: string } {
  if (row.groupKind === "system") return { text: os, tip: row.hint ?? `Part of ${os}` };
  if (hiddenHolder(row) && row.yours === true) return { text: "Not readable", tip: row.hint ?? "Held by a program of yours that Brevolin can't read." };
  if (hiddenHolder(row)) return { text: "Another account", tip: row.hint ?? `In use by another account, ${row.groupName}.` };
  if (row.groupKind == null) return { text: os, tip: row.hint ?? `Part of ${os}` };
  return { text: row.groupName, tip: row.hint ?? `${row.groupName} can't be stopped from here.` };
}
