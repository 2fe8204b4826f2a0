// Texts of the notices that follow an action.
import { formatBytes } from "../format/format";
import type { ActionOutcome, ActionPreview } from "../store/types";

export type ToastTone = "good" | "bad" | "neutral";
export interface ToastInput { tone: ToastTone; title: string; detail?: string }

const NOT_CLEAN = new Set(["failed", "identity-mismatch", "still-running"]);

export function outcomeToast(o: ActionOutcome): ToastInput {
  const tone: ToastTone = (o.outcomes ?? []).some((x) => NOT_CLEAN.has(x.result)) ? "neutral" : "good";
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
