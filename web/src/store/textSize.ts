// The text size of the main window: a step or "auto", turned into a zoom percent that never
// lays the page out narrower than 820 points.
import type { TextSize } from "./types";
import { readStored, writeStored } from "../lib/safeStorage";

export const STEPS = [85, 100, 115, 130, 150] as const;
const ZOOM_KEY = "brevolin.zoom";

export interface ScreenInfo { width: number; scale: number }
export interface ZoomHost {
  inShell: boolean;
  framed: boolean;
  innerWidth: () => number;
  setWebviewZoom: (factor: number) => void;
  setCssZoom: (factor: number) => void;
}

let screen: ScreenInfo = { width: 0, scale: 1 };
let currentZoom = 100;

export function screenInfo(): ScreenInfo {
  return screen;
}

export function setScreenInfo(next: ScreenInfo): boolean {
  const changed = next.width !== screen.width || next.scale !== screen.scale;
  screen = next;
  return changed;
}

export function autoPercent(size: string, info: ScreenInfo = screen): number {
  if (size !== "auto") {
    const n = Number(size);
    return Number.isFinite(n) && n > 0 ? n : 100;
  }
  if (info.scale < 1.5) return 130;
  if (info.width >= 2200) return 115;
  return 100;
}

export function stepTextSize(size: string, dir: 1 | -1, info: ScreenInfo = screen): TextSize {
  const cur = autoPercent(size, info);
  const next = dir > 0 ? STEPS.find((s) => s > cur) : [...STEPS].reverse().find((s) => s < cur);
  return String(next ?? cur) as TextSize;
}

// Inside the shell the web view's zoom shrinks the inner width, so the 100 % width is scaled
// back; the browser's CSS zoom leaves it unchanged.
export function capZoomToWidth(percent: number, innerWidth: number, zoomShrinksWidth: boolean, zoom = currentZoom): number {
  const width = zoomShrinksWidth ? (innerWidth * zoom) / 100 : innerWidth;
  const cap = Math.max(100, Math.floor((width / 820) * 100));
  const p = Number.isFinite(percent) ? percent : 100;
  return Math.min(p, Number.isFinite(cap) ? cap : 100);
}

export function appliedZoom(): number {
  return currentZoom;
}

export function applyZoom(percent: number, host: ZoomHost): void {
  currentZoom = percent;
  writeStored(ZOOM_KEY, String(percent));
  if (host.inShell) host.setWebviewZoom(percent / 100);
  else if (!host.framed) host.setCssZoom(percent / 100);
}

export function storedZoom(): number | null {
  const raw = readStored(ZOOM_KEY);
  if (raw == null || raw.trim() === "") return null;
  const n = Number(raw);
  return Number.isFinite(n) && n >= 50 && n <= 200 ? n : null;
}
