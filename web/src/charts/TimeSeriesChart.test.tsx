// @vitest-environment happy-dom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, expect, it } from "vitest";
import { TimeSeriesChart } from "./TimeSeriesChart";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let host: HTMLDivElement;
beforeEach(() => {
  host = document.createElement("div");
  root = createRoot(host);
});
afterEach(() => act(() => root.unmount()));

const data = [{ t: 0, v: [300, 20], hog: null }, { t: 2000, v: [455, 30], hog: null }];
const series = [{ key: "in", label: "Down", color: "red" }, { key: "out", label: "Up", color: "blue" }];
const summary = () => host.querySelector(".tsc-summary")?.textContent ?? "";

it.each([
  ["the figures of this moment when the page gives them", [400, 25], "Down 400Up 25"],
  ["the last point otherwise", undefined, "Down 455Up 30"],
])("the legend reads %s", async (_, current, want) => {
  await act(async () => root.render(<TimeSeriesChart data={data} series={series} fmt={String} now={current} annotatePeak={false} />));
  expect(summary()).toContain(want);
});

it("a single series' now is this moment's figure", async () => {
  await act(async () => root.render(<TimeSeriesChart data={data} series={series.slice(0, 1)} fmt={String} now={[401]} />));
  expect(summary()).toContain("Down now 401");
});

it.each([
  ["side by side, each series its own average", undefined, "Average Down 377.5 · Up 25"],
  ["a stack, its total's", "stack", "Average 402.5"],
])("%s", async (_, mode, want) => {
  await act(async () => root.render(<TimeSeriesChart data={data} series={series} fmt={String} mode={mode} annotatePeak={false} />));
  expect(summary()).toContain(want);
});

it("writes its figures as the page writes them beside it, the axis as it likes", async () => {
  const page = (v: number) => `${v.toFixed(1)} B`;
  await act(async () => root.render(<TimeSeriesChart data={data} series={series} fmt={String} valueFmt={page} now={[400, 25]} annotatePeak={false} />));
  expect(summary()).toContain("Down 400.0 BUp 25.0 B");
});

// After the clock was set back the points' times turn back: the chart draws from the newest
// samples on, along a time axis that runs one way.
it("draws points whose time goes back from the newest samples on, its time axis running forward", async () => {
  const T = 1_800_000_000_000;
  const back = T - 7_200_000;
  const points = [
    ...[T - 4000, T - 2000, T].map((t) => ({ t, v: [90], hog: "Before" })),
    ...[back, back + 60_000, back + 120_000, back + 180_000].map((t) => ({ t, v: [10], hog: null })),
  ];
  const width = Object.getOwnPropertyDescriptor(HTMLElement.prototype, "clientWidth");
  Object.defineProperty(HTMLElement.prototype, "clientWidth", { configurable: true, get: () => 600 });
  try {
    await act(async () => root.render(<TimeSeriesChart data={points} series={series.slice(0, 1)} fmt={String} />));
  } finally {
    if (width) Object.defineProperty(HTMLElement.prototype, "clientWidth", width);
  }
  expect(summary()).toContain("Average 10");
  expect(summary()).not.toContain("Before");
  const clock = [...host.querySelectorAll("text.tsc-axis")].filter((e) => e.textContent?.includes(":"));
  const xs = clock.map((e) => Number(e.getAttribute("x")));
  expect(xs.length).toBeGreaterThan(1);
  expect([...xs].sort((a, b) => a - b)).toEqual(xs);
  const line = host.querySelector("path[fill='none']")?.getAttribute("d") ?? "";
  const xsOfLine = [...line.matchAll(/[MLC]?(-?[\d.]+),(-?[\d.]+)/g)].map((m) => Number(m[1]));
  expect(xsOfLine.length).toBeGreaterThan(1);
  expect(Math.min(...xsOfLine)).toBeGreaterThanOrEqual(0);
});
