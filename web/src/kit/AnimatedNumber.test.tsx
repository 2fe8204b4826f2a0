// @vitest-environment happy-dom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { AnimatedNumber } from "./AnimatedNumber";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let host: HTMLDivElement;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "requestAnimationFrame", "cancelAnimationFrame", "performance", "Date"] });
  host = document.createElement("div");
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  vi.useRealTimers();
});

const show = (value: string, unit: string) => act(() => root.render(<AnimatedNumber value={value} unit={unit} />));

// Runs every timer and display frame the run asks for; the new texts shown after the wake-ups.
function runOut(): { wakes: number; texts: string[] } {
  const texts: string[] = [];
  let wakes = 0;
  let last = host.textContent;
  while (vi.getTimerCount() > 0 && wakes < 1000) {
    act(() => { vi.advanceTimersToNextTimer(); });
    wakes++;
    if (host.textContent !== last) texts.push((last = host.textContent) ?? "");
  }
  return { wakes, texts };
}

it.each([
  ["a rate that changes unit", ["168", "b/s"], ["1.20", "Mb/s"], "1.20"],
  ["bytes that change unit", ["950", "MB"], ["1.2", "GB"], "1.2"],
])("shows %s at once", (_, [fromValue, fromUnit], [toValue, toUnit], want) => {
  show(fromValue, fromUnit);
  show(toValue, toUnit);
  expect(host.textContent).toBe(want);
  expect(vi.getTimerCount()).toBe(0);
});

it("counts within one unit", () => {
  show("100", "MB/s");
  show("200", "MB/s");
  act(() => { vi.advanceTimersByTime(200); });
  const shown = Number(host.textContent);
  expect(shown).toBeGreaterThan(100);
  expect(shown).toBeLessThan(200);
});

// A figure that changes every second must not keep the page drawing: the run shows its first
// step with the frame that brought the change, then wakes only for the steps that write a new
// text, two at most, and stops.
it.each([
  ["4.2", "4.3", "4.3", [], 1],
  ["12", "15", "14", ["15"], 2],
  ["15", "12", "13", ["12"], 2],
  ["12", "20", "18", ["20"], 2],
  ["3.27", "5.81", null, null, 2],
  ["0", "1,000", null, null, 2],
])("runs %s to %s waking only for its new texts", (from, to, first, texts, most) => {
  show(from, "%");
  show(to, "%");
  if (first) expect(host.textContent).toBe(first);
  else expect(host.textContent).not.toBe(from);
  const run = runOut();
  if (texts) expect(run.texts).toEqual(texts);
  expect(host.textContent).toBe(to);
  expect(run.wakes).toBeLessThanOrEqual(most);
  expect(vi.getTimerCount()).toBe(0);
});

// Figures that a frame changes together step together: the page draws once per step for all,
// the first step with the frame itself.
it("steps the figures of one frame at the same moments", () => {
  const both = (a: string, b: string) =>
    act(() => root.render(<><AnimatedNumber value={a} unit="%" /> <AnimatedNumber value={b} unit="GB" /></>));
  both("3.27", "12");
  both("5.81", "40");
  expect(host.textContent).not.toBe("3.27 12");
  const drawn = new Set<number>();
  let last = host.textContent;
  while (vi.getTimerCount() > 0) {
    act(() => { vi.advanceTimersToNextTimer(); });
    if (host.textContent !== last) drawn.add(Math.round(performance.now()));
    last = host.textContent;
  }
  expect(last).toBe("5.81 40");
  expect(drawn.size).toBeLessThanOrEqual(2);
  expect(Math.max(...drawn)).toBeLessThanOrEqual(650);
});
