// @vitest-environment happy-dom
// Every range figure on Storage and Traffic is bytes the program counted: each point's rate for
// the seconds it was measured over, never held over a stretch Brevolin did not run. The answers
// below are what the program gives for a store that holds an earlier run, a gap, an open hour and
// an open minute, a restart within a minute, and a clock set back.
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, describe, expect, it, vi } from "vitest";
import { formatBytes } from "../format/format";
import type { SysPoint, Totals } from "../store/types";

const MB = 1024 ** 2;
const MIN = 60_000;
const HOUR = 3_600_000;
const DAY = 86_400_000;
const RANGES = ["5m", "1h", "24h", "7d", "30d"] as const;
type Range = (typeof RANGES)[number];
const WINDOW: Record<Range, number> = { "5m": 5 * MIN, "1h": HOUR, "24h": DAY, "7d": 7 * DAY, "30d": 30 * DAY };
// Local noon, so the hours of the day all lie in today.
const NOON = new Date(2026, 11, 15, 12, 0, 0).getTime();
const at = (h: number, m: number, s = 0) => new Date(2026, 11, 15, h, m, s).getTime();

const point = (t: number, rate: number, seconds: number): SysPoint => ({
  t, cpu: 0, cpuUser: 0, cpuSystem: 0, cpuMax: 0, memUsed: 0, memApp: 0, memWired: 0, memCompressed: 0, memCached: 0,
  pressure: 0, swap: 0, diskRead: 0, diskWrite: rate, netIn: rate, netOut: rate / 2, gpu: 0, watts: 0, battery: 0, cpuTemp: 0, fan: 0,
  topCpu: null, topMem: null, topDisk: null, topNet: null, seconds,
});

// A sample every 2 s at the times `from` + 2 s … `to`, each standing for its 2 s, in bytes per second.
function run(from: number, to: number, rate: (t: number) => number): SysPoint[] {
  const out: SysPoint[] = [];
  for (let t = from + 2000; t <= to; t += 2000) out.push(point(t, rate(t), 2));
  return out;
}

// As the program closes them: one point per minute or hour of consecutive samples, averaged over
// the seconds they were sampled.
function periods(samples: SysPoint[], ms: number): SysPoint[] {
  const out: SysPoint[] = [];
  for (const s of samples) {
    const t = s.t - (s.t % ms);
    const last = out[out.length - 1];
    if (last && last.t === t) {
      const seconds = last.seconds + s.seconds;
      out[out.length - 1] = point(t, (last.diskWrite * last.seconds + s.diskWrite * s.seconds) / seconds, seconds);
    } else out.push(point(t, s.diskWrite, s.seconds));
  }
  return out;
}

interface Store { now: number; earlier: SysPoint[]; fresh: SysPoint[]; oldHours: SysPoint[]; answeredTo: number }

// The answers of `history`: the short ranges hold the earlier runs' minutes and this run's
// samples up to `answeredTo` (the frames after it are the live points), the day the minutes,
// the week and month the hours.
function answers(s: Store): Record<Range, SysPoint[]> {
  const since = (r: Range) => (p: SysPoint) => p.t >= s.now - WINDOW[r];
  const short = (r: Range) => [...periods(s.earlier, MIN), ...s.fresh.filter((p) => p.t <= s.answeredTo)].filter(since(r));
  const all = [...s.earlier, ...s.fresh];
  return {
    "5m": short("5m"),
    "1h": short("1h"),
    "24h": periods(all, MIN).filter(since("24h")),
    "7d": [...s.oldHours, ...periods(all, HOUR)].filter(since("7d")),
    "30d": [...s.oldHours, ...periods(all, HOUR)].filter(since("30d")),
  };
}

const yesterdayHour = point(at(12, 0) - DAY + 3 * HOUR, 0.2 * MB, 1800); // 360 MB, within 7 days
const tenDaysAgo = point(at(12, 0) - 10 * DAY, 0.05 * MB, 3600); // 180 MB, only within 30 days

// An earlier run at 0.1 MB/s from 11:50 until it quit, then this run from its start to 11:59:58,
// writing 300 MB in the minute from `burst`; the hour and the minute are open.
const afterEarlierRun = (quit: number, start: number, burst: number): Store => ({
  now: NOON, oldHours: [tenDaysAgo, yesterdayHour], answeredTo: at(11, 59, 50),
  earlier: run(at(11, 50), quit, () => 0.1 * MB),
  fresh: run(start, at(11, 59, 58), (t) => (t >= burst && t < burst + MIN ? 5 * MB : 0)),
});

interface Case { name: string; store: Store; want: Record<Range, number>; today: number }

const CASES: Case[] = [
  {
    // 39 MB until 11:56:30, not running for a minute and a half, then started again at 11:58:10.
    name: "an earlier run, a gap, then 300 MB",
    store: afterEarlierRun(at(11, 56, 30), at(11, 58, 10), at(11, 58, 32)),
    // 5m: the earlier run's 11:55 and 11:56 (60 s and 32 s) and the 300 MB.
    want: { "5m": 9.2 * MB + 300 * MB, "1h": 339 * MB, "24h": 339 * MB, "7d": 699 * MB, "30d": 879 * MB },
    today: 339 * MB,
  },
  {
    // Quit at 11:58:20 and started again at 11:58:40: the minute holds 22 s of the one and 18 s of
    // the other, not a whole minute of either.
    name: "a restart within a minute",
    store: afterEarlierRun(at(11, 58, 20), at(11, 58, 40), at(11, 58, 50)),
    want: { "5m": 20.2 * MB + 300 * MB, "1h": 350 * MB, "24h": 350 * MB, "7d": 710 * MB, "30d": 890 * MB },
    today: 350 * MB,
  },
  {
    // 1 MB/s from 11:58 on; at 11:59:30 the clock was set back 30 s: the last 30 s come back with
    // the times of the 30 s before them.
    name: "a clock set back",
    store: {
      now: NOON, oldHours: [], answeredTo: NOON,
      earlier: [],
      fresh: [...run(at(11, 58), at(11, 59, 30), () => MB), ...run(at(11, 59), NOON, () => MB)],
    },
    want: { "5m": 150 * MB, "1h": 150 * MB, "24h": 150 * MB, "7d": 150 * MB, "30d": 150 * MB },
    today: 150 * MB,
  },
];

let current: { answers: Record<Range, SysPoint[]>; totals: Totals } | null = null;
// No answer at all (null): the program has not answered yet.
vi.mock("../bridge/api", () => ({
  api: {
    history: (r: Range) => (current ? Promise.resolve(current.answers[r]) : new Promise(() => {})),
    totals: () => (current ? Promise.resolve(current.totals) : new Promise(() => {})),
  },
}));
// The app list below the figures is not what is checked here.
vi.mock("../machine/HogsSection", () => ({ HogsSection: () => null }));
const { StoragePage } = await import("./StoragePage");
const { TrafficPage } = await import("./TrafficPage");
const { StoreContext } = await import("../store/StoreProvider");
type StoreValue = import("../store/StoreProvider").Store;
(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

afterEach(() => {
  vi.useRealTimers();
  current = null;
});

async function render(page: "storage" | "traffic", range: Range, s: Store): Promise<string> {
  const frame = {
    t: s.now,
    system: {
      disk: { total: 100 * 1024 * MB, free: 50 * 1024 * MB, readBps: 0, writeBps: 0 },
      network: { inBps: 0, outBps: 0, inTotal: 0, outTotal: 0 },
    },
    groups: [],
  };
  // The frames of this run, as the page received them.
  const store = { frame, live: s.fresh, config: null, machine: null } as unknown as StoreValue;
  const el = document.createElement("div");
  const root = createRoot(el);
  const Page = page === "storage" ? StoragePage : TrafficPage;
  await act(async () => root.render(<StoreContext.Provider value={store}><Page go={() => {}} range={range} setRange={() => {}} /></StoreContext.Provider>));
  await act(async () => {});
  const text = el.textContent ?? "";
  act(() => root.unmount());
  return text;
}

describe.each(CASES)("$name", ({ store, want, today }) => {
  it("the expected figures hold the shorter ranges' bytes", () => {
    for (let i = 1; i < RANGES.length; i++) expect(want[RANGES[i]]).toBeGreaterThanOrEqual(want[RANGES[i - 1]]);
  });

  it.each(RANGES)("Storage and Traffic read the bytes counted in %s, and today's count", async (range) => {
    vi.useFakeTimers({ now: store.now, toFake: ["Date"] });
    current = {
      answers: answers(store),
      totals: { netInToday: today, netOutToday: today / 2, netInWeek: want["7d"], netOutWeek: want["7d"] / 2, diskWrittenToday: today, cpuAvgToday: 0 },
    };
    const disk = await render("storage", range, store);
    expect(disk).toContain(`${formatBytes(want[range], 1)} in ${range}`);
    expect(disk).toMatch(new RegExp(`Today's writes\\s*${formatBytes(today, 1).replace(" ", "\\s*")}`));
    const net = await render("traffic", range, store);
    expect(net).toContain(`${formatBytes(want[range], 1)} received in ${range}`);
    expect(net).toContain(`${formatBytes(want[range] / 2, 1)} sent in ${range}`);
  }, 60_000);
});

it("a range not answered yet reads a dash, not 0", async () => {
  const store = CASES[0].store;
  const disk = await render("storage", "1h", store);
  expect(disk).toContain("— in 1h");
  expect(disk).not.toContain("0 B in 1h");
  expect(disk).toMatch(/Today's writes\s*—/);
  const net = await render("traffic", "1h", store);
  expect(net).toContain("— received in 1h");
  expect(net).toContain("— sent in 1h");
}, 60_000);
