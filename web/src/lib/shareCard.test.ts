import { describe, expect, it } from "vitest";
import { cardName, cardSteps, CELL_W, DARK, LIGHT, litCells, paintCard, type Ctx2D, type Step } from "./shareCard";
import type { Frame, Group, MachineInfo } from "../store/types";

const GB = 1024 ** 3;
const machine = { model: "ThinkPad T14", chip: "AMD Ryzen 7 PRO", cores: 8, memory: 16 * GB } as MachineInfo;
const g = (id: string, kind: string, name: string, cpu: number, memory: number) => ({ id, kind, name, cpu, memory }) as Group;
const frame = (over: { used?: number; total?: number; cpu?: number; groups?: Group[]; headline?: string } = {}) =>
  ({
    system: { memory: { used: over.used ?? 8 * GB, total: over.total ?? 16 * GB }, cpu: { total: over.cpu ?? 84 }, processCount: 412 },
    groups: over.groups ?? [g("system", "system", "Debian", 300, 9 * GB), g("a", "app", "Firefox", 40, 3 * GB)],
    verdict: { headline: over.headline ?? "Your computer is running comfortably" },
  }) as unknown as Frame;

const texts = (steps: Step[]) => steps.flatMap((s) => (s.op === "text" || s.op === "after" ? [s.text] : []));
const cells = (steps: Step[], x: number) =>
  steps.filter((s): s is Extract<Step, { op: "rect" }> => s.op === "rect" && s.y === 344 && s.x >= x + 30 && s.x < x + 520);

describe("card layout", () => {
  it("spaces 32 cells across 460 px", () => {
    expect(CELL_W * 32 + 3 * 31).toBeCloseTo(460, 9);
  });

  it.each([
    [1, 32, 4], [0.84, 27, 0], [0.875, 28, 0], [0.9, 29, 1], [NaN, 0, 0], [-1, 0, 0], [7, 32, 4],
  ])("share %s lights %i cells, %i of them ember", (share, lit, ember) => {
    const steps = cardSteps(frame({ used: share * 16 * GB, cpu: share * 100 }), machine, true, "brevolin.app");
    for (const x of [64, 616]) {
      const row = cells(steps, x);
      expect(row).toHaveLength(32);
      expect(row.filter((c) => c.fill !== DARK.track)).toHaveLength(lit);
      expect(row.filter((c) => c.fill === DARK.ember)).toHaveLength(ember);
    }
    expect(litCells(share)).toBe(lit);
  });

  it("lights nothing when the memory total is 0 and never writes NaN", () => {
    const steps = cardSteps(frame({ used: 5 * GB, total: 0 }), { ...machine, cores: 0 }, false, "x");
    expect(cells(steps, 64).every((c) => c.fill === LIGHT.track)).toBe(true);
    expect(texts(steps).join(" ")).not.toMatch(/NaN|Infinity/);
  });

  it("writes the machine line, panels, one row per app and a footer counting every group", () => {
    const quietOs = [g("system", "system", "Debian", 3, GB / 2), g("a", "app", "Firefox", 40, 3 * GB)];
    const steps = cardSteps(frame({ groups: quietOs }), machine, true, "brevolin.app");
    const t = texts(steps);
    expect(t).toContain("THINKPAD T14 · AMD RYZEN 7 PRO · 16 GB");
    expect(t).toEqual(expect.arrayContaining(["MEMORY IN USE", "8.0", "GB / 16 GB", "CPU", "84", "% · 8 CORES", "Firefox", "3.00 GB", "5.0%"]));
    expect(t.filter((x) => x === "Firefox")).toHaveLength(2); // one row in each panel, the quieter OS left out
    expect(t).not.toContain("Debian");
    expect(t[t.length - 1]).toBe("412 PROCESSES · 2 APPS · MEASURED ON THIS COMPUTER · BREVOLIN.APP");
  });

  it("leads each panel with the OS's own processes, highlighted, when they use more than any app", () => {
    const steps = cardSteps(frame(), machine, true, "s");
    const rows = (x: number) =>
      steps.filter((s): s is Extract<Step, { op: "text" }> => s.op === "text" && s.y >= 424 && s.x === x + 30).map((s) => [s.text, s.color]);
    expect(rows(64)).toEqual([["Debian", DARK.emberInk], ["Firefox", DARK.ink2]]);
    expect(rows(616)).toEqual([["Debian", DARK.emberInk], ["Firefox", DARK.ink2]]);
    expect(texts(steps)).toEqual(expect.arrayContaining(["9.00 GB", "37.5%"]));
  });

  it("squeezes a long headline into 1072 px and picks the palette", () => {
    const long = "x".repeat(300);
    const head = cardSteps(frame({ headline: long }), machine, false, "s").find((s) => s.op === "text" && s.text === long);
    expect(head).toMatchObject({ maxWidth: 1072, x: 64, y: 146, color: LIGHT.ink });
    expect(cardSteps(frame(), machine, true, "s")[0]).toMatchObject({ fill: DARK.bg, w: 1200, h: 630 });
  });
});

it("draws at scale 2 and puts the unit after the value's measured width", () => {
  const calls: unknown[][] = [];
  const ctx = new Proxy({} as Record<string, unknown>, {
    get: (t, k: string) => (k in t ? t[k] : k === "measureText" ? (s: string) => ({ width: s.length * 10 }) : (...a: unknown[]) => calls.push([k, ...a])),
    set: (t, k: string, v) => ((t[k] = v), true),
  }) as unknown as Ctx2D;
  paintCard(ctx, cardSteps(frame(), machine, true, "s"));
  expect(calls[0]).toEqual(["setTransform", 2, 0, 0, 2, 0, 0]);
  expect(calls).toContainEqual(["fillText", "GB / 16 GB", 64 + 36 + 30, 318]);
  expect(calls.filter((c) => c[0] === "arc")).toHaveLength(9);
});

it("names the file after today's local date", () => {
  expect(cardName(new Date(2025, 2, 7, 23, 59))).toBe("Brevolin 2025-03-07");
});
