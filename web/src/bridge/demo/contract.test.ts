// The demo backend must answer in the program's shapes: the page is built and tested against the
// demo, so a key or JSON type that differs would only show up against the real program. Starts
// the built program (skipped when there is none) and compares every report command's answer.
import { spawn, type ChildProcess } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { demoInvoke } from "./backend";

// A port no other Brevolin listens on ("0" is no port to the program: it takes its usual one).
const freePort = () =>
  new Promise<number>((res) => {
    const s = createServer().listen(0, "127.0.0.1", () => {
      const address = s.address();
      s.close(() => res(typeof address === "object" && address ? address.port : 0));
    });
  });

const bin = [process.env.BREVOLIN_BIN, resolve("../build/default/brevolin"), resolve("../build/asan/brevolin")].find((p) => p && existsSync(p));

// Commands whose answers the page reads, with arguments that give a full answer. Objects keyed
// by ids (the sparks per group, the snoozed insights) are compared value by value.
const REPORTS: [string, object][] = [
  ["machine", {}], ["frame", {}], ["history", { range: "5m" }], ["history", { range: "24h" }], ["usage", { range: "24h" }],
  ["totals", {}], ["written_today", {}], ["group_series", { id: "system" }], ["sparks", { n: 5 }],
  ["group_processes", { id: "system" }], ["ports", {}], ["sensors", {}], ["bluetooth", { refresh: false }], ["action_log", {}],
  ["get_config", {}], ["update_state", {}], ["build_limits", {}], ["theme", {}], ["audio", {}],
];
const MAPS = new Set(["sparks", "get_config.snoozed"]);

const kind = (v: unknown) => (v === null ? "null" : Array.isArray(v) ? "array" : typeof v);

// Differences between a demo answer and the program's, as "path: what" lines. A null on either
// side matches anything: those keys are nullable in both.
export function shapeDiff(demo: unknown, real: unknown, path: string): string[] {
  const a = kind(demo);
  const b = kind(real);
  if (a === "null" || b === "null") return [];
  if (a !== b) return [`${path}: demo ${a}, program ${b}`];
  if (a === "array") {
    const d = demo as unknown[];
    const r = real as unknown[];
    if (!d.length || !r.length) return [];
    // A pair such as ["Chrome", 12.5] is compared place by place, a list against its first item.
    const tuple = new Set(d.map(kind)).size > 1;
    if (tuple) return d.length === r.length ? r.flatMap((x, i) => shapeDiff(d[i], x, `${path}[${i}]`)) : [`${path}: demo ${d.length} items, program ${r.length}`];
    return r.flatMap((x, i) => shapeDiff(d[0], x, `${path}[${i}]`)).slice(0, 10);
  }
  if (a !== "object") return [];
  const d = demo as Record<string, unknown>;
  const r = real as Record<string, unknown>;
  if (MAPS.has(path)) {
    const first = Object.values(d)[0];
    return first === undefined ? [] : Object.entries(r).flatMap(([k, v]) => shapeDiff(first, v, `${path}.${k}`)).slice(0, 10);
  }
  const out: string[] = [];
  for (const k of Object.keys(d)) if (!(k in r)) out.push(`${path}.${k}: only in the demo`);
  for (const k of Object.keys(r)) if (!(k in d)) out.push(`${path}.${k}: only in the program`);
  for (const k of Object.keys(d)) if (k in r) out.push(...shapeDiff(d[k], r[k], `${path}.${k}`));
  return out;
}

describe.skipIf(!bin)("demo answers in the program's shapes", () => {
  let proc: ChildProcess | null = null;
  let home = "";
  let runtime = "";
  let bridge: { port: number; token: string } | null = null;

  const invoke = async (name: string, args: object): Promise<{ ok: boolean; value?: unknown; error?: string }> => {
    const res = await fetch(`http://127.0.0.1:${bridge!.port}/api/invoke/${name}`, {
      method: "POST", headers: { "Content-Type": "application/json", "X-Brevolin-Token": bridge!.token }, body: JSON.stringify(args),
    });
    return (await res.json()) as { ok: boolean; value?: unknown; error?: string };
  };

  beforeAll(async () => {
    home = mkdtempSync(join(tmpdir(), "brevolin-contract-home-"));
    runtime = mkdtempSync(join(tmpdir(), "brevolin-contract-run-"));
    proc = spawn(bin!, ["--web"], {
      env: { ...process.env, HOME: home, XDG_RUNTIME_DIR: runtime, XDG_CONFIG_HOME: join(home, ".config"), XDG_DATA_HOME: join(home, ".local/share"), BREVOLIN_PORT: String(await freePort()), BREVOLIN_WINDOW: "1", DISPLAY: "", WAYLAND_DISPLAY: "" },
      stdio: "ignore",
    });
    const file = join(runtime, "app.brevolin.desktop", "bridge.json");
    const end = Date.now() + 90_000;
    while (!bridge && Date.now() < end) {
      if (existsSync(file)) {
        try { bridge = JSON.parse(readFileSync(file, "utf8")); } catch { /* written a moment later */ }
      }
      if (!bridge) await new Promise((r) => setTimeout(r, 200));
    }
    if (!bridge) throw new Error("the program did not start");
    // Until the first sample `frame` answers null; wait for it so the frame is compared too.
    while (Date.now() < end && (await invoke("frame", {})).value == null) await new Promise((r) => setTimeout(r, 300));
  }, 120_000);

  afterAll(async () => {
    if (proc && proc.exitCode === null) {
      proc.kill("SIGTERM");
      await new Promise((r) => { proc!.once("exit", r); setTimeout(r, 5000); });
    }
    rmSync(home, { recursive: true, force: true });
    rmSync(runtime, { recursive: true, force: true });
  });

  it.each(REPORTS)("%s %j", async (name, args) => {
    const real = await invoke(name, args);
    expect(real.ok, real.error).toBe(true);
    const demo = await demoInvoke(name, args);
    expect(kind(demo)).not.toBe("null");
    expect(shapeDiff(demo, real.value, name)).toEqual([]);
  }, 30_000);
});
