// Which texts count up and down, and how a running number is written.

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
