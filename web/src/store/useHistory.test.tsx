// @vitest-environment happy-dom
// The 5-minute range after the clock was set back: its points are the program's, measured on the
// program's clock, and the live points after the step are the newest.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { StoreContext, type Store } from "./StoreProvider";
import type { Frame, SysPoint } from "./types";

const asked: string[] = [];
vi.mock("../bridge/api", () => ({
  api: { history: (range: string) => (asked.push(range), new Promise(() => {})) },
}));
const { useHistoryPoints } = await import("./useHistory");
(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const T = 1_800_000_000_000;
const back = T - 7_200_000;
const pt = (t: number) => ({ t, cpu: 1 }) as SysPoint;
let root: Root;
let got: number[] = [];
function Probe() {
  got = useHistoryPoints("5m").points.map((p) => p.t);
  return null;
}
async function draw(live: SysPoint[], frameT: number) {
  const store = { live, frame: { t: frameT } as Frame, frameAt: performance.now() } as unknown as Store;
  await act(async () => root.render(<StoreContext.Provider value={store}><Probe /></StoreContext.Provider>));
}

beforeEach(() => {
  asked.length = 0;
  root = createRoot(document.createElement("div"));
  vi.useFakeTimers({ toFake: ["Date"] });
});
afterEach(() => {
  act(() => root.unmount());
  vi.useRealTimers();
});

it("keeps the live points of a program whose clock is two hours behind the page's", async () => {
  vi.setSystemTime(T);
  const live = [pt(back - 4000), pt(back - 2000), pt(back)];
  await draw(live, back);
  expect(got).toEqual([back - 4000, back - 2000, back]);
});

it("after a step back shows the frames since, not those it went back past, and asks for the range again", async () => {
  vi.setSystemTime(T);
  const before = [pt(T - 4000), pt(T - 2000), pt(T)];
  await draw(before, T);
  expect(got).toEqual([T - 4000, T - 2000, T]);
  expect(asked).toEqual(["5m"]);
  vi.setSystemTime(back + 2000);
  await draw([...before, pt(back), pt(back + 2000)], back + 2000);
  expect(got).toEqual([back, back + 2000]);
  expect(asked).toEqual(["5m", "5m"]);
});
