// @vitest-environment happy-dom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { setNextTry } from "../bridge/link";
import { StoppedScreen } from "./StoppedScreen";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let host: HTMLDivElement;
beforeEach(() => {
  vi.useFakeTimers();
  host = document.createElement("div");
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  setNextTry(null);
  vi.useRealTimers();
});

// The pause before the next attempt is the page's own: a wall clock set back while the page
// waits does not make it read hours.
it("counts down to the next attempt on the page's own clock", async () => {
  setNextTry(performance.now() + 8000);
  await act(async () => root.render(<StoppedScreen />));
  expect(host.textContent).toContain("Looking again in 8 s.");
  vi.setSystemTime(Date.now() - 7_200_000);
  act(() => { vi.advanceTimersByTime(3000); });
  expect(host.textContent).toContain("Looking again in 5 s.");
});
