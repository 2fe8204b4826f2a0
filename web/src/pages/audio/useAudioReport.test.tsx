// @vitest-environment happy-dom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { api } from "../../bridge/api";
import type { AudioReport } from "../../store/types";
import { useAudioReport } from "./useAudioReport";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let hidden = false;
const audio = vi.spyOn(api, "audio");

function Probe() {
  useAudioReport();
  return null;
}

function setHidden(h: boolean) {
  hidden = h;
  act(() => { document.dispatchEvent(new Event("visibilitychange")); });
}

beforeEach(() => {
  vi.useFakeTimers();
  hidden = false;
  Object.defineProperty(document, "visibilityState", { configurable: true, get: () => (hidden ? "hidden" : "visible") });
  audio.mockReset();
  audio.mockImplementation(() => new Promise<AudioReport>(() => {}));  // answers play no part here
  root = createRoot(document.createElement("div"));
  act(() => root.render(<Probe />));
});
afterEach(() => {
  act(() => root.unmount());
  vi.useRealTimers();
});

it("polls every 1,500 ms, not while the window is hidden, and at once when it shows again", () => {
  expect(audio).toHaveBeenCalledTimes(1);
  act(() => { vi.advanceTimersByTime(3000); });
  expect(audio).toHaveBeenCalledTimes(3);
  setHidden(true);
  act(() => { vi.advanceTimersByTime(60_000); });
  expect(audio).toHaveBeenCalledTimes(3);
  setHidden(false);
  expect(audio).toHaveBeenCalledTimes(4);
  act(() => { vi.advanceTimersByTime(1500); });
  expect(audio).toHaveBeenCalledTimes(5);
});

it("stops polling when the page goes away", () => {
  act(() => root.unmount());
  act(() => { vi.advanceTimersByTime(10_000); });
  expect(audio).toHaveBeenCalledTimes(1);
  root = createRoot(document.createElement("div"));
});
