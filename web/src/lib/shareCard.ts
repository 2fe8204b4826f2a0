// The share card: a 1200 × 630 picture of the machine's state, drawn at scale 2 (2400 × 1260).
// The layout is worked out here as a list of drawing steps, apart from the canvas, so its
// arithmetic can be checked; `paintCard` replays the steps on a 2D context.
import { formatBytes, formatPercent, splitBytes } from "../format/format";
import type { Frame, Group, MachineInfo } from "../store/types";
import { rankedUsers } from "./hogRows";
import { THIS_COMPUTER } from "./words";

export const CARD_W = 1200;
export const CARD_H = 630;
export const CARD_SCALE = 2;

export interface Palette {
  bg: string; panel: string; rule: string; track: string; ink: string; ink2: string; ink3: string; trace: string;
  ember: string; emberInk: string;
}

export const DARK: Palette = {
  bg: "#0a0a0c", panel: "#111114", rule: "#25252c", track: "#202026", ink: "#f0f0f2", ink2: "#a3a3ad", ink3: "#6e6e79",
  trace: "#d4d4da", ember: "#ee5a24", emberInk: "#ff7a45",
};
export const LIGHT: Palette = {
  bg: "#f4f4f1", panel: "#ffffff", rule: "#e3e3de", track: "#ecece8", ink: "#0b0b0d", ink2: "#4f4f58", ink3: "#85858e",
  trace: "#2c2c33", ember: "#d9531c", emberInk: "#c2410c",
};

export const SANS = `"Geist Variable", -apple-system, system-ui, sans-serif`;
export const MONO = `"Geist Mono Variable", ui-monospace, Menlo, monospace`;

export type Step =
  | { op: "rect"; x: number; y: number; w: number; h: number; r: number; fill: string; stroke?: string }
  | { op: "dot"; x: number; y: number; r: number; fill: string }
  | { op: "line"; x: number; y: number; w: number; color: string }
  | { op: "text"; text: string; x: number; y: number; font: string; color: string; align?: "right"; maxWidth?: number }
  // the unit after a value: placed after the value's drawn width, known only to the canvas
  | { op: "after"; text: string; of: string; ofFont: string; x: number; y: number; font: string; color: string };

export const METER_CELLS = 32;
const METER_W = 460;
const GAP = 3;
export const CELL_W = (METER_W - GAP * (METER_CELLS - 1)) / METER_CELLS;

const fin = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);

// Lit cells of a share; NaN (a total of 0) lights none.
export function litCells(share: number): number {
  return Math.round(Math.min(1, Math.max(0, Number.isFinite(share) ? share : 0)) * METER_CELLS);
}

// Lit cells from this index on are ember: 32 × 0.85 = 27.2, so the last four.
export const EMBER_FROM = Math.ceil(METER_CELLS * 0.85);

// The three that use the most, by the rule every other place names them by.
function topOf(groups: Group[], pick: (g: Group) => number): Group[] {
  return rankedUsers(groups, (g) => fin(pick(g)), 3);
}

interface Panel { x: number; title: string; value: string; unit: string; share: number; rows: [string, string][] }

function panelSteps(p: Panel, c: Palette): Step[] {
  const { x } = p;
  const out: Step[] = [
    { op: "rect", x: x + 0.5, y: 186.5, w: 520, h: 380, r: 12, fill: c.panel, stroke: c.rule },
    { op: "text", text: p.title, x: x + 30, y: 226, font: `500 13px ${MONO}`, color: c.ink3 },
    { op: "text", text: p.value, x: x + 26, y: 318, font: `500 86px ${MONO}`, color: c.ink },
    { op: "after", text: p.unit, of: p.value, ofFont: `500 86px ${MONO}`, x: x + 36, y: 318, font: `400 24px ${MONO}`, color: c.ink3 },
  ];
  const lit = litCells(p.share);
  for (let i = 0; i < METER_CELLS; i++) {
    const fill = i < lit ? (i >= EMBER_FROM ? c.ember : c.trace) : c.track;
    out.push({ op: "rect", x: x + 30 + i * (CELL_W + GAP), y: 344, w: CELL_W, h: 12, r: 2, fill });
  }
  out.push({ op: "line", x: x + 30, y: 384, w: METER_W, color: c.rule });
  p.rows.forEach(([name, value], row) => {
    const y = 424 + 40 * row;
    out.push({ op: "text", text: name, x: x + 30, y, font: `500 19px ${SANS}`, color: row === 0 ? c.emberInk : c.ink2, maxWidth: 300 });
    out.push({ op: "text", text: value, x: x + 490, y, font: `500 18px ${MONO}`, color: row === 0 ? c.emberInk : c.ink, align: "right" });
  });
  return out;
}

export function cardSteps(frame: Frame, machine: MachineInfo, dark: boolean, site: string): Step[] {
  const c = dark ? DARK : LIGHT;
  const s = frame.system;
  const groups = frame.groups ?? [];
  const out: Step[] = [{ op: "rect", x: 0, y: 0, w: CARD_W, h: CARD_H, r: 0, fill: c.bg }];
  for (let row = 0; row < 3; row++)
    for (let col = 0; col < 3; col++)
      if (row !== 2 || col !== 2) out.push({ op: "dot", x: 64 + 9 * col, y: 58 + 9 * row, r: 2.8, fill: c.ink });
  out.push({ op: "dot", x: 87, y: 81, r: 3.8, fill: c.ember });
  out.push({ op: "text", text: "brevolin", x: 104, y: 74, font: `650 22px ${SANS}`, color: c.ink });
  const machineLine = [machine.model.toUpperCase(), machine.chip.toUpperCase(), formatBytes(fin(machine.memory), 0)].join(" · ");
  out.push({ op: "text", text: machineLine, x: 1136, y: 72, font: `500 13px ${MONO}`, color: c.ink3, align: "right" });
  out.push({ op: "text", text: frame.verdict?.headline ?? "", x: 64, y: 146, font: `560 38px ${SANS}`, color: c.ink, maxWidth: 1072 });

  const used = fin(s.memory?.used);
  const total = fin(s.memory?.total);
  const [memValue, memUnit] = splitBytes(used, 1);
  out.push(...panelSteps({
    x: 64, title: "MEMORY IN USE", value: memValue, unit: `${memUnit} / ${formatBytes(total, 0)}`,
    share: total > 0 ? used / total : 0,
    rows: topOf(groups, (g) => g.memory).map((g) => [g.name, formatBytes(g.memory)]),
  }, c));

  const cores = Math.max(1, fin(machine.cores));
  const cpu = fin(s.cpu?.total);
  out.push(...panelSteps({
    x: 616, title: "CPU", value: cpu.toFixed(0), unit: `% · ${fin(machine.cores)} CORES`, share: cpu / 100,
    rows: topOf(groups, (g) => g.cpu).map((g) => [g.name, formatPercent(fin(g.cpu) / cores, 1)]),
  }, c));

  const footer = `${fin(s.processCount)} PROCESSES · ${groups.length} APPS · MEASURED ON ${THIS_COMPUTER.toUpperCase()} · ${site.toUpperCase()}`;
  out.push({ op: "text", text: footer, x: 64, y: 600, font: `500 12px ${MONO}`, color: c.ink3 });
  return out;
}

export interface Ctx2D {
  fillStyle: string | CanvasGradient | CanvasPattern;
  strokeStyle: string | CanvasGradient | CanvasPattern;
  lineWidth: number;
  font: string;
  textAlign: CanvasTextAlign;
  textBaseline: CanvasTextBaseline;
  beginPath(): void;
  arc(x: number, y: number, r: number, a0: number, a1: number): void;
  roundRect(x: number, y: number, w: number, h: number, r: number): void;
  rect(x: number, y: number, w: number, h: number): void;
  fill(): void;
  stroke(): void;
  moveTo(x: number, y: number): void;
  lineTo(x: number, y: number): void;
  fillText(text: string, x: number, y: number, maxWidth?: number): void;
  measureText(text: string): { width: number };
  setTransform(a: number, b: number, c: number, d: number, e: number, f: number): void;
}

export function paintCard(ctx: Ctx2D, steps: Step[]): void {
  ctx.setTransform(CARD_SCALE, 0, 0, CARD_SCALE, 0, 0);
  ctx.textBaseline = "alphabetic";
  for (const st of steps) {
    switch (st.op) {
      case "rect":
        ctx.beginPath();
        if (st.r > 0) ctx.roundRect(st.x, st.y, st.w, st.h, st.r);
        else ctx.rect(st.x, st.y, st.w, st.h);
        ctx.fillStyle = st.fill;
        ctx.fill();
        if (st.stroke) {
          ctx.strokeStyle = st.stroke;
          ctx.lineWidth = 1;
          ctx.stroke();
        }
        break;
      case "dot":
        ctx.beginPath();
        ctx.arc(st.x, st.y, st.r, 0, Math.PI * 2);
        ctx.fillStyle = st.fill;
        ctx.fill();
        break;
      case "line":
        ctx.beginPath();
        ctx.moveTo(st.x, st.y + 0.5);
        ctx.lineTo(st.x + st.w, st.y + 0.5);
        ctx.strokeStyle = st.color;
        ctx.lineWidth = 1;
        ctx.stroke();
        break;
      case "text":
        ctx.font = st.font;
        ctx.fillStyle = st.color;
        ctx.textAlign = st.align ?? "left";
        if (st.maxWidth !== undefined) ctx.fillText(st.text, st.x, st.y, st.maxWidth);
        else ctx.fillText(st.text, st.x, st.y);
        break;
      case "after": {
        ctx.font = st.ofFont;
        const w = ctx.measureText(st.of).width;
        ctx.font = st.font;
        ctx.fillStyle = st.color;
        ctx.textAlign = "left";
        ctx.fillText(st.text, st.x + (Number.isFinite(w) ? w : 0), st.y);
        break;
      }
    }
  }
}

// "Brevolin 2025-03-07", today's local date.
export function cardName(now: Date = new Date()): string {
  const p = (n: number) => String(n).padStart(2, "0");
  return `Brevolin ${now.getFullYear()}-${p(now.getMonth() + 1)}-${p(now.getDate())}`;
}

// The faces and weights the card uses, to be loaded before it is drawn.
export const CARD_FONTS = [`650 22px ${SANS}`, `560 38px ${SANS}`, `500 19px ${SANS}`, `500 13px ${MONO}`, `400 24px ${MONO}`];
