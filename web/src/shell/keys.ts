// What a key press or an app-menu item asks of the window shell. On Linux, Ctrl stands in for
// Command (and Meta is taken too).
import type { TextSize } from "../store/types";
import { stepTextSize, type ScreenInfo } from "../store/textSize";
import { visibleRoutes } from "./routes";

export type ShellAction =
  | { type: "toggle-sidebar" }
  | { type: "text-size"; size: TextSize }
  | { type: "go"; route: string }
  | { type: "whatsnew" }
  | { type: "none" }; // handled, but nothing changes

export interface KeyLike { key: string; metaKey: boolean; ctrlKey: boolean; altKey?: boolean }

export function keyAction(e: KeyLike, textSize: string, hidden: readonly string[], screen: ScreenInfo): ShellAction | null {
  const cmd = e.metaKey || e.ctrlKey;
  const key = e.key;
  if ((cmd && e.ctrlKey && (key === "s" || key === "S")) || (cmd && key === "\\")) return { type: "toggle-sidebar" };
  if (!cmd) return null;
  if (key === "=" || key === "+") return sizeAction(stepTextSize(textSize, 1, screen), textSize);
  if (key === "-") return sizeAction(stepTextSize(textSize, -1, screen), textSize);
  if (key === "0") return sizeAction("auto", textSize);
  if (/^[1-9]$/.test(key)) {
    const routes = visibleRoutes(hidden);
    const n = Number(key);
    return n <= routes.length ? { type: "go", route: routes[n - 1] } : { type: "none" };
  }
  if (key === ",") return { type: "go", route: "settings" };
  return null;
}

function sizeAction(next: TextSize, current: string): ShellAction {
  return next === current ? { type: "none" } : { type: "text-size", size: next };
}

export function menuAction(payload: unknown, textSize: string, screen: ScreenInfo): ShellAction | null {
  if (typeof payload !== "string") return null;
  switch (payload) {
    case "zoom-in": return sizeAction(stepTextSize(textSize, 1, screen), textSize);
    case "zoom-out": return sizeAction(stepTextSize(textSize, -1, screen), textSize);
    case "zoom-reset": return sizeAction("auto", textSize);
    case "sidebar": return { type: "toggle-sidebar" };
    case "whatsnew": return { type: "whatsnew" };
  }
  if (payload.startsWith("go:")) return { type: "go", route: payload.slice(3) };
  return null;
}
