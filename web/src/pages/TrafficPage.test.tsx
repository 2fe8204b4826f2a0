// @vitest-environment happy-dom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { expect, it, vi } from "vitest";

const MB = 1024 ** 2;
const totals = { netInToday: 62 * MB, netOutToday: 215 * MB, netInWeek: 900 * MB, netOutWeek: 400 * MB, diskWrittenToday: 0, cpuAvgToday: 0 };
vi.mock("../bridge/api", () => ({ api: { history: async () => [], totals: async () => totals } }));
// The app list below the figures is not what is checked here.
vi.mock("../machine/HogsSection", () => ({ HogsSection: () => null }));
const { TrafficPage } = await import("./TrafficPage");
const { StoreContext } = await import("../store/StoreProvider");
type Store = import("../store/StoreProvider").Store;
(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

it("says what today's traffic covers and which way the total since startup went", async () => {
  const frame = { t: Date.now(), system: { network: { inBps: 0, outBps: 0, inTotal: 591 * MB, outTotal: 170 * MB } }, groups: [] };
  const store = { frame, live: [], config: null, machine: null } as unknown as Store;
  const el = document.createElement("div");
  const root = createRoot(el);
  await act(async () => root.render(<StoreContext.Provider value={store}><TrafficPage go={() => {}} range="5m" setRange={() => {}} /></StoreContext.Provider>));
  const text = el.textContent ?? "";
  expect(text).toContain("215 MB out · while Brevolin ran today");
  expect(text).toContain("400 MB out · 591 MB in since startup");
  expect(text).not.toContain("since midnight");
  act(() => root.unmount());
});
