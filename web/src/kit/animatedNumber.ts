// Which texts count up and down, how a running number is written, and when its text changes.

const NUMBER_TEXT = /^-?\d{1,3}(?:,\d{3})*(?:\.\d+)?$|^-?\d+(?:\.\d+)?$/;

export interface ParsedNumber { value: number; decimals: number; grouped: boolean }

export function parseAnimatable(v: number | string): ParsedNumber | null {
  if (typeof v === "number") {
    if (!Number.isFinite(v)) return null;
    const text = String(v);
    const dot = text.indexOf(".");
    return { value: v, decimals: dot < 0 || text.includes("e") ? 0 : text.length - dot - 1, grouped: false };
  }
  if (!NUMBER_TEXT.test(v)) return null;
  const dot = v.indexOf(".");
  return { value: Number(v.replace(/,/g, "")), decimals: dot < 0 ? 0 : v.length - dot - 1, grouped: v.includes(",") };
}

export function writeNumber(n: number, p: ParsedNumber): string {
  if (p.grouped) return n.toLocaleString(undefined, { minimumFractionDigits: p.decimals, maximumFractionDigits: p.decimals });
  return n.toFixed(p.decimals);
}

export const easeOutCubic = (p: number) => 1 - (1 - p) ** 3;
export const RUN_MS = 650;
// A run writes three values along the curve, not one on every display frame, and the first of
// them with the frame that brought the new figure: that drawing happens anyway, so the run adds
// at most two (halfway and at the end), and none for a figure whose text is already the new one
// after the first step (a processor reading one point up). Every figure that a new frame changes
// starts together and steps together, so the page draws at most twice more per frame for all of
// them. Under software rendering each drawing costs the window's process several milliseconds
// however small the change (measured: about a fifth of the idle window's cost per step on Pulse),
// and a figure with decimals (a load of 3.27) would otherwise change on every display frame.
export const STEPS = 3;
export const STEP_MS = RUN_MS / (STEPS - 1);

// The value written at `ms` into a run: the eased value at the end of the step reached, so the
// run starts with its first step at once and ends on the new value at RUN_MS.
export function valueAt(from: number, to: number, ms: number): number {
  if (ms >= RUN_MS) return to;
  const k = Math.min(STEPS, Math.max(0, Math.floor(ms / STEP_MS)) + 1) / STEPS;
  return from + (to - from) * easeOutCubic(k);
}

// When, in ms from the start of a run, its written text next differs from the one at `ms`: the
// first later step that writes another text, else the end of the run. Steps that would write
// the same text wake nothing.
export function nextChange(from: number, to: number, p: ParsedNumber, ms: number): number {
  const now = writeNumber(valueAt(from, to, ms), p);
  for (let k = Math.floor(ms / STEP_MS) + 1; k < STEPS - 1; k++) {
    if (writeNumber(valueAt(from, to, k * STEP_MS), p) !== now) return k * STEP_MS;
  }
  return RUN_MS;
}
