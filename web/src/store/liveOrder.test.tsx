// @vitest-environment happy-dom
// The store follows frames in the order they come. Two races and the wall clock meet here:
// `history` can already hold a sample that `frame` does not return yet (the first load), an
// answer of `frame` asked before an event can come after it, and after the clock is set back the
// newer frames carry earlier times.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { inTimeOrder } from "../lib/timeOrder";
import { historyView } from "./live";
import type { Frame, SysPoint } from "./types";

const point = (t: number) => ({ t, cpu: 1 }) as SysPoint;
const frameAt = (t: number, cpu = 1) => ({ t, system: { cpu: { total: cpu } }, groups: [{ id: "a", cpu, memory: 1 }] }) as unknown as Frame;
let releaseFrame: (f: Frame) => void = () => {};
let seed: SysPoint[] = [];
let sendEvent: (f: Frame) => void = () => {};

vi.mock("../bridge/api", () => ({
  api: {
    machine: async () => null,
    getConfig: async () => null,
    sparks: async () => ({}),
    history: async () => seed,
    theme: async () => "dark",
    frame: () => new Promise<Frame>((resolve) => (releaseFrame = resolve)),
  },
}));
vi.mock("../bridge/internals", () => ({ caps: { inShell: true, transport: "webkit", framed: false } }));
vi.mock("../bridge/call", () => ({
  listenFor: (event: string, handler: (f: Frame) => void) => {
    if (event === "frame") sendEvent = handler;
    return () => {};
  },
}));

const { StoreProvider, useStore } = await import("./StoreProvider");
(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let store: ReturnType<typeof useStore>;
function Probe() {
  store = useStore();
  return null;
}
beforeEach(() => {
  seed = [];
  sendEvent = () => {};
});
afterEach(() => act(() => root.unmount()));

async function open() {
  root = createRoot(document.createElement("div"));
  await act(async () => root.render(<StoreProvider><Probe /></StoreProvider>));
}
const times = (l: SysPoint[]) => l.map((p) => p.t);

it("keeps every sample once and draws the live list in time order when the first frame is older than the seeded history", async () => {
  seed = [point(1000), point(3000), point(5000)];
  await open();
  expect(times(store.live)).toEqual([1000, 3000, 5000]);
  await act(async () => releaseFrame(frameAt(4000)));
  expect(store.frame?.t).toBe(4000);
  expect(times(store.live)).toEqual([1000, 3000, 5000, 4000]);
  // No line back in time: the chart goes on from the frame.
  expect(times(inTimeOrder(store.live))).toEqual([1000, 3000, 4000]);
  // The seeded sample's own frame adds no second point.
  await act(async () => sendEvent(frameAt(5000)));
  expect(store.frame?.t).toBe(5000);
  expect(times(store.live)).toEqual([1000, 3000, 5000, 4000]);
});

it("follows frames whose time goes back, and the 5-minute range keeps their points", async () => {
  const T = 1_800_000_000_000;
  await open();
  await act(async () => releaseFrame(frameAt(T)));
  for (let i = 1; i <= 3; i++) await act(async () => sendEvent(frameAt(T + i * 2000, 10 + i)));
  // The clock is set back two hours: each later frame is the newer one.
  const back = T - 7_200_000;
  for (let i = 0; i < 3; i++) {
    await act(async () => sendEvent(frameAt(back + i * 2000, 20 + i)));
    expect(store.frame?.t).toBe(back + i * 2000);
  }
  expect(times(store.live)).toEqual([T, T + 2000, T + 4000, T + 6000, back, back + 2000, back + 4000]);
  expect(times(historyView("5m", [], store.live, back + 4000))).toEqual([back, back + 2000, back + 4000]);
  expect(store.spark("a")?.cpu).toEqual([1, 11, 12, 13, 20, 21, 22]);
});

it("takes the last frame sent again, but no earlier frame after a newer one and no answer asked before an event", async () => {
  await open();
  // The answer to the first `frame` request comes after an event: it was the program's last frame
  // when the page asked, older than the event's.
  await act(async () => sendEvent(frameAt(4000, 4)));
  await act(async () => releaseFrame(frameAt(2000, 2)));
  expect(store.frame?.t).toBe(4000);
  await act(async () => sendEvent(frameAt(6000, 6)));
  const again = frameAt(6000, 6);
  await act(async () => sendEvent(again)); // the popover opens: the last frame once more
  expect(store.frame).toBe(again);
  await act(async () => sendEvent(frameAt(4000, 4))); // an earlier frame, sent again late
  expect(store.frame?.t).toBe(6000);
  expect(times(store.live)).toEqual([4000, 6000]);
});
