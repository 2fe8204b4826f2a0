// @vitest-environment happy-dom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { AnimatedNumber } from "./AnimatedNumber";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let host: HTMLDivElement;
let frames: FrameRequestCallback[] = [];

beforeEach(() => {
  frames = [];
  vi.stubGlobal("requestAnimationFrame", (cb: FrameRequestCallback) => frames.push(cb));
  vi.stubGlobal("cancelAnimationFrame", () => undefined);
  host = document.createElement("div");
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  vi.unstubAllGlobals();
});

const show = (value: string, unit: string) => act(() => root.render(<AnimatedNumber value={value} unit={unit} />));
// One animation frame halfway through the run.
const halfway = () => act(() => { for (const cb of frames.splice(0)) cb(performance.now() + 200); });

it.each([
  ["a rate that changes unit", ["168", "b/s"], ["1.20", "Mb/s"], "1.20"],
  ["bytes that change unit", ["950", "MB"], ["1.2", "GB"], "1.2"],
])("shows %s at once", (_, [fromValue, fromUnit], [toValue, toUnit], want) => {
  show(fromValue, fromUnit);
  show(toValue, toUnit);
  expect(host.textContent).toBe(want);
  expect(frames).toHaveLength(0);
});

it("counts within one unit", () => {
  show("100", "MB/s");
  show("200", "MB/s");
  halfway();
  const shown = Number(host.textContent);
  expect(shown).toBeGreaterThan(100);
  expect(shown).toBeLessThan(200);
});
