// Previewed and performed actions on the simulated computer, with the demo action log.
import type { ActionOutcome, ActionPreview, ActionRecord } from "../../store/types";
import { formatBytes } from "../../format/format";
import { groups, groupMemory, orphans, processesOf, removed, shrunk, type DemoGroup } from "./world";

const log: ActionRecord[] = [
  { t: Date.now() - 3 * 3600_000, kind: "stop-group", target: "dev:storybook", predictedBytes: 310 * 1024 ** 2, freedBytes: 296 * 1024 ** 2, summary: "Stopped storybook" },
];

export function actionLog(): ActionRecord[] {
  return log.slice();
}

const VERBS = new Map<string, [string, string]>([
  ["quit-group", ["Quit", "Quit"]],
  ["restart-group", ["Restart", "Restarted"]],
  ["force-quit-group", ["Force Quit", "Force quit"]],
  ["stop-group", ["Stop", "Stopped"]],
  ["close-session", ["Close session", "Closed"]],
  ["clean-reclaimable", ["Clean up", "Cleaned up"]],
  ["clean-orphans", ["Clean up", "Cleaned up"]],
  ["stop-process", ["Stop", "Stopped"]],
  ["stop-port", ["Free port", "Freed"]],
]);

function targetsOf(kind: string, target: string): DemoGroup[] | string {
  const live = groups.filter((g) => !removed.has(g.id));
  if (kind === "clean-reclaimable") {
    const list = live.filter((g) => g.id === "session:codex-1" || g.id === "dev:vite-3000");
    return list.length ? list : "Nothing is left to clean up.";
  }
  if (kind === "close-session") {
    const g = live.find((x) => x.id === `session:${target}`);
    return g ? [g] : "That session has already ended.";
  }
  if (kind === "stop-port") {
    const g = live.find((x) => x.ports.includes(Number(target)));
    return g ? [g] : `Nothing is listening on :${target} any more.`;
  }
  if (!VERBS.has(kind)) return "Brevolin doesn't know that action.";
  const g = live.find((x) => x.id === target);
  if (!g) return "That app is no longer running.";
  if (!g.canQuit) return g.kind === "system" ? `${g.name} processes are left alone.` : "Brevolin can't quit itself from here.";
  return [g];
}

function orphanPreview(): ActionPreview {
  const processes = orphans();
  if (!processes.length) throw new Error("Nothing is left to clean up.");
  return {
    title: `Clean up ${processes.length} leftover processes?`, verb: "Clean up", processes,
    predictedBytes: processes.reduce((a, p) => a + p.memoryBytes, 0),
    ports: processes.flatMap((p) => p.ports.map((u) => u.port)).sort((a, b) => a - b), caution: null, blocked: 0,
  };
}

export function preview(kind: string, target: string): ActionPreview {
  if (kind === "clean-orphans") return orphanPreview();
  const t = targetsOf(kind, target);
  if (typeof t === "string") throw new Error(t);
  const processes = t.flatMap((g) => processesOf(g));
  const predictedBytes = t.reduce((a, g) => a + groupMemory(g), 0);
  const verb = VERBS.get(kind)?.[0] ?? "Go";
  const what = t.length === 1 ? t[0].name : `${t.length} items`;
  return {
    title: `${verb} ${what}?`,
    verb,
    processes,
    predictedBytes: kind === "restart-group" ? Math.round(predictedBytes * 0.6) : predictedBytes,
    ports: [...new Set(processes.flatMap((p) => p.ports.map((u) => u.port)))].sort((a, b) => a - b),
    caution: kind === "force-quit-group" ? "Unsaved work in it will be lost." : null,
    blocked: processes.filter((p) => !p.ours).length,
  };
}

export async function perform(kind: string, target: string): Promise<ActionOutcome> {
  if (kind === "clean-orphans") {
    const p = orphanPreview();
    await new Promise((r) => setTimeout(r, 1200));
    removed.add("orphans");
    const freedBytes = Math.round(p.predictedBytes * 0.97);
    const summary = `Cleaned up ${p.processes.length} processes · ${formatBytes(freedBytes)} back`;
    log.unshift({ t: Date.now(), kind, target, predictedBytes: p.predictedBytes, freedBytes, summary });
    return { outcomes: p.processes.map((x) => ({ pid: x.pid, result: "terminated" })), predictedBytes: p.predictedBytes, freedBytes, settledMs: 2500, freedPorts: p.ports, summary };
  }
  const p = preview(kind, target);
  const t = targetsOf(kind, target) as DemoGroup[];
  await new Promise((r) => setTimeout(r, 1200));
  for (const g of t) {
    if (kind === "restart-group") shrunk.set(g.id, 0.4);
    else removed.add(g.id);
  }
  const freedBytes = Math.round(p.predictedBytes * 0.96);
  const past = VERBS.get(kind)?.[1] ?? "Done";
  const summary = `${past} ${t.length === 1 ? t[0].name : `${t.length} items`}${freedBytes >= 64 * 1024 ** 2 ? ` · ${formatBytes(freedBytes)} back` : ""}`;
  log.unshift({ t: Date.now(), kind, target, predictedBytes: p.predictedBytes, freedBytes, summary });
  return {
    outcomes: p.processes.map((x) => ({ pid: x.pid, result: kind === "restart-group" ? "quit" : "terminated" })),
    predictedBytes: p.predictedBytes, freedBytes, settledMs: 2500, freedPorts: p.ports, summary,
  };
}
