// @vitest-environment happy-dom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { expect, it, vi } from "vitest";

const MB = 1024 ** 2;
vi.mock("../bridge/api", () => ({ api: { history: async () => [], totals: async () => ({ diskWrittenToday: 304 * MB }) } }));
// The app list below the figures is not what is checked here.
vi.mock("../machine/HogsSection", () => ({ HogsSection: () => null }));
const { StoragePage } = await import("./StoragePage");
const { StoreContext } = await import("../store/StoreProvider");
type Store = import("../store/StoreProvider").Store;
(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

it("names the root file system and says what today's writes cover", async () => {
  const frame = { t: Date.now(), system: { disk: { total: 100 * MB * 1024, free: 50 * MB * 1024, readBps: 0, writeBps: 0 } }, groups: [] };
  const store = { frame, live: [], config: null, machine: null } as unknown as Store;
  const el = document.createElement("div");
  const root = createRoot(el);
  await act(async () => root.render(<StoreContext.Provider value={store}><StoragePage go={() => {}} range="5m" setRange={() => {}} /></StoreContext.Provider>));
  const text = el.textContent ?? "";
  // The volume is the file system at "/", which Linux calls by that name.
  expect(text).toContain("100 GB root file system");
  expect(text).toMatch(/Today's writes\s*304\s*MB/i);
  // Counted only while the program ran, which a day it started late is not the whole of.
  expect(text).toContain("while Brevolin ran today");
  expect(text).not.toContain("since midnight");
  act(() => root.unmount());
});
