// Pressing empty title-bar space drags the window; a double click does what the system's
// title-bar preference says. Controls in the title bar are never drag handles.
import type { MouseEvent } from "react";
import { api } from "../bridge/api";
import { caps } from "../bridge/internals";
import { startDragging } from "../bridge/windowHandle";

const INTERACTIVE = "button, a, input, select, textarea, [role='tab'], [role='switch'], .no-drag";

export function onTitleBarMouseDown(e: MouseEvent<HTMLElement>): void {
  if (e.button !== 0 || !caps.inShell) return;
  const target = e.target as Element | null;
  if (target?.closest?.(INTERACTIVE)) return;
  if (e.detail === 2) {
    e.preventDefault();
    void api.titleBarDoubleClick().catch(() => undefined);
  } else if (e.detail === 1) {
    void startDragging();
  }
}
