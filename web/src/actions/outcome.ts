// Texts of the notices that follow an action.
import { formatBytes } from "../format/format";
import type { ActionOutcome, ActionPreview, ProcessInfo } from "../store/types";

export type ToastTone = "good" | "bad" | "neutral";
export interface ToastInput { tone: ToastTone; title: string; detail?: string }

const NOT_CLEAN = new Set(["failed", "identity-mismatch", "still-running"]);
const NOT_STOPPED = new Set(["failed", "identity-mismatch"]);

export function outcomeToast(o: ActionOutcome): ToastInput {
  const outcomes = o.outcomes ?? [];
  // Nothing was stopped: a failure, with no memory figure to credit to it.
  if (outcomes.length && outcomes.every((x) => NOT_STOPPED.has(x.result))) return { tone: "bad", title: String(o.summary ?? "") };
  const tone: ToastTone = outcomes.some((x) => NOT_CLEAN.has(x.result)) ? "neutral" : "good";
  const predicted = Number.isFinite(o.predictedBytes) ? o.predictedBytes : 0;
  const settled = Number.isFinite(o.settledMs) ? o.settledMs : 0;
  const detail =
    predicted > 0
      ? `Expected ${formatBytes(predicted)} · measured ${formatBytes(Math.max(0, o.freedBytes || 0))} after ${(settled / 1000).toFixed(1)} s`
      : undefined;
  return { tone, title: String(o.summary ?? ""), detail };
}

export function failureToast(err: unknown): ToastInput {
  return { tone: "bad", title: "That didn't work", detail: errorText(err) };
}

export function errorText(err: unknown): string {
  if (err instanceof Error) return err.message;
  return typeof err === "string" ? err : "Something went wrong.";
}

// The rows of a preview, each process with what it started (a browser's helpers, a wrapper
// shell's server) as one entry. A process the action leaves alone stays a row of its own.
export interface PreviewEntry { key: string; name: string; pid: number; memoryBytes: number; ours: boolean; started: number }

export function previewEntries(processes: readonly ProcessInfo[]): PreviewEntry[] {
  const byPid = new Map(processes.filter((p) => p.pid > 1).map((p) => [p.pid, p]));
  const rootOf = (p: ProcessInfo): ProcessInfo => {
    let at = p;
    const seen = new Set<ProcessInfo>([at]);
    for (;;) {
      const parent = at.ppid > 1 ? byPid.get(at.ppid) : undefined;
      if (!parent || !parent.ours || seen.has(parent)) return at;
      seen.add(parent);
      at = parent;
    }
  };
  const entries = new Map<string, PreviewEntry>();
  for (const p of processes) {
    const root = p.ours ? rootOf(p) : p;
    const key = `${root.pid}:${root.startTime}`;
    const e = entries.get(key);
    const memory = Number.isFinite(p.memoryBytes) ? p.memoryBytes : 0;
    if (e) {
      e.memoryBytes += memory;
      e.started += 1;
    } else {
      // The root is listed itself, so every further process of the entry is one it started.
      entries.set(key, { key, name: root.name, pid: root.pid, memoryBytes: memory, ours: root.ours, started: 0 });
    }
  }
  return [...entries.values()];
}

export function processHeading(n: number): string {
  return `${n} ${n === 1 ? "process" : "processes"}`;
}

// The listed processes the action leaves alone: the OS's or another account's.
export function blockedNote(n: number, os: string): string {
  return `${n} ${n === 1 ? "belongs" : "belong"} to ${os} or another user and will be left alone.`;
}

// The ports an action frees: those of the processes it stops, never those of a process it
// leaves alone (the OS's or another account's).
export function portsFreed(p: Pick<ActionPreview, "ports" | "processes">): number[] {
  const stopped = new Set<number>();
  for (const proc of p.processes ?? []) if (proc.ours) for (const u of proc.ports ?? []) stopped.add(u.port);
  return (p.ports ?? []).filter((port) => stopped.has(port));
}

export function portsText(ports: number[]): string {
  return ports.map((p) => `:${p}`).join("  ");
}
