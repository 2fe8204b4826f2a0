// @vitest-environment happy-dom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { expect, it, vi } from "vitest";

const MB = 1024 ** 2;
// Local noon, so the five minutes shown all lie in today.
const NOW = new Date(2026, 11, 15, 12, 0, 0).getTime();
// The program's count, asked for a few seconds before the newest points came.
const answers: Record<string, unknown[]> = {};
vi.mock("../bridge/api", () => ({ api: { history: async (range: string) => answers[range] ?? [], totals: async () => ({ diskWrittenToday: 304 * MB }) } }));
// The app list below the figures is not what is checked here.
vi.mock("../machine/HogsSection", () => ({ HogsSection: () => null }));
const { StoragePage } = await import("./StoragePage");
const { StoreContext } = await import("../store/StoreProvider");
type Store = import("../store/StoreProvider").Store;
(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

it("today's writes never read below the five minutes beside them", async () => {
  vi.useFakeTimers({ now: NOW, toFake: ["Date"] });
  // 335 MB in the last five minutes: 1.1 MB/s for 300 s after the first point.
  const live = Array.from({ length: 6 }, (_, i) => ({ t: NOW - 300_000 + i * 60_000, diskWrite: (335 * MB) / 300, diskRead: 0 }));
  const frame = { t: NOW, system: { disk: { total: 100 * MB * 1024, free: 50 * MB * 1024, readBps: 0, writeBps: 0 } }, groups: [] };
  const store = { frame, live, config: null, machine: null } as unknown as Store;
  const el = document.createElement("div");
  const root = createRoot(el);
  await act(async () => root.render(<StoreContext.Provider value={store}><StoragePage go={() => {}} range="5m" setRange={() => {}} /></StoreContext.Provider>));
  const text = el.textContent ?? "";
  expect(text).toContain("335 MB in 5m");
  // The volume is the file system at "/", which Linux calls by that name.
  expect(text).toContain("100 GB root file system");
  expect(text).toMatch(/Today's writes\s*335\s*MB/i);
  // Counted only while the program ran, which a day it started late is not the whole of.
  expect(text).toContain("while Brevolin ran today");
  expect(text).not.toContain("since midnight");
  act(() => root.unmount());
  vi.useRealTimers();
});

it("seven days never read less than the day inside them", async () => {
  vi.useFakeTimers({ now: NOW, toFake: ["Date"] });
  // Started again within the hour: the week is one hour point, the day ten minutes at 1 MB/s.
  answers["7d"] = [{ t: NOW - 1_200_000, diskRead: MB, diskWrite: 0 }];
  answers["24h"] = Array.from({ length: 11 }, (_, i) => ({ t: NOW - 600_000 + i * 60_000, diskRead: MB, diskWrite: 0 }));
  const frame = { t: NOW, system: { disk: { total: 100 * MB * 1024, free: 50 * MB * 1024, readBps: 0, writeBps: 0 } }, groups: [] };
  const store = { frame, live: [], config: null, machine: null } as unknown as Store;
  const el = document.createElement("div");
  const root = createRoot(el);
  await act(async () => root.render(<StoreContext.Provider value={store}><StoragePage go={() => {}} range="7d" setRange={() => {}} /></StoreContext.Provider>));
  await act(async () => {});
  expect(el.textContent ?? "").toContain("600 MB in 7d");
  act(() => root.unmount());
  vi.useRealTimers();
});
