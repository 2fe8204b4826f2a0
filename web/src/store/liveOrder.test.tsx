// @vitest-environment happy-dom
// The first load's race: `history` can already hold a sample that `frame` does not return yet.
// The older frame must not be appended after it, or the live charts draw a branch back in time.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, expect, it, vi } from "vitest";
import type { Frame, SysPoint } from "./types";

const point = (t: number) => ({ t, cpu: 1 }) as SysPoint;
let releaseFrame: (f: Frame) => void = () => {};

vi.mock("../bridge/api", () => ({
  api: {
    machine: async () => null,
    getConfig: async () => null,
    sparks: async () => ({}),
    history: async () => [point(1000), point(3000), point(5000)],
    theme: async () => "dark",
    frame: () => new Promise<Frame>((resolve) => (releaseFrame = resolve)),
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
afterEach(() => act(() => root.unmount()));

it("keeps the live list in time order when the first frame is older than the seeded history", async () => {
  root = createRoot(document.createElement("div"));
  await act(async () => root.render(<StoreProvider><Probe /></StoreProvider>));
  expect(store.live.map((p) => p.t)).toEqual([1000, 3000, 5000]);
  await act(async () => releaseFrame({ t: 4000, system: {}, groups: [] } as unknown as Frame));
  expect(store.frame?.t).toBe(4000);
  expect(store.live.map((p) => p.t)).toEqual([1000, 3000, 5000]);
});
