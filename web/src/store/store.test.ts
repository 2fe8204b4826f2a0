import { describe, expect, it } from "vitest";
import { appendLive, feedRings, historyView, historyRefetchMs, LIVE_MAX, livePoint, programNow, type Ring } from "./live";
import { arrive, newFrameOrder, nextStamp } from "./frameOrder";
import { isCurrent, newGate, PENDING_LIMIT_MS, reset, settle, tryStart } from "./refetchGate";
import type { Frame, SysPoint } from "./types";

const frame = (t: number, groups: Partial<Frame["groups"][number]>[] = []): Frame =>
  ({
    t,
    system: { cpu: { total: 42, user: 30, system: 12 }, memory: { used: 5, pressurePct: 20 }, disk: {}, network: {}, gpu: null, power: null, sensors: null },
    groups,
  }) as unknown as Frame;

describe("live list", () => {
  it.each([
    [10, ["Music", 30]],
    [90, ["Debian GNU/Linux", 90]],
  ])("maps a frame and names the busiest app, or the OS's own group when it uses more (%d)", (systemCpu, top) => {
    const p = livePoint(frame(1, [
      { id: "system", kind: "system", name: "Debian GNU/Linux", cpu: systemCpu },
      { id: "b", kind: "app", name: "Safari", cpu: 20 },
      { id: "c", kind: "app", name: "Music", cpu: 30 },
    ]));
    expect(p.cpu).toBe(42);
    expect(p.cpuMax).toBe(42);
    expect(p.gpu).toBe(0);
    expect(p.topCpu).toEqual(top);
    expect(p.seconds).toBe(0);
    expect(livePoint({ ...frame(2), sampleSecs: 2.5 }).seconds).toBe(2.5);
  });
  it("adds a replayed frame once and keeps 900", () => {
    let l: SysPoint[] = [];
    l = appendLive(l, frame(1));
    expect(appendLive(l, frame(1))).toBe(l);
    for (let i = 2; i < 1000; i++) l = appendLive(l, frame(i));
    expect(l).toHaveLength(LIVE_MAX);
    expect(l[l.length - 1].t).toBe(999);
  });
  it("adds each sample once, in the order the frames came, also one older than the last point", () => {
    const seeded = [livePoint(frame(10)), livePoint(frame(12))];
    expect(appendLive(seeded, frame(12))).toBe(seeded);
    expect(appendLive(seeded, frame(10))).toBe(seeded);
    expect(appendLive(seeded, frame(14)).map((p) => p.t)).toEqual([10, 12, 14]);
    // The clock was set back (or the first frame lagged the seeded history): measured all the same.
    expect(appendLive(seeded, frame(11)).map((p) => p.t)).toEqual([10, 12, 11]);
  });
  it("keeps rings of 90 and never drops one", () => {
    const rings = new Map<string, Ring>();
    for (let i = 0; i < 100; i++) feedRings(rings, frame(i, [{ id: "a", cpu: i, memory: 1 }]));
    feedRings(rings, frame(101, [{ id: "b", cpu: 1, memory: 1 }]));
    expect(rings.get("a")!.cpu).toHaveLength(90);
    expect(rings.get("a")!.cpu[89]).toBe(99);
    expect(rings.get("b")!.cpu).toEqual([1]);
  });
});

describe("history ranges", () => {
  const pt = (t: number) => ({ t }) as SysPoint;
  it("5m is the answer carried on by the live points after it, within the window", () => {
    const now = 1_000_000;
    const live = [pt(now - 400_000), pt(now - 200_000), pt(now - 1000)];
    expect(historyView("5m", [pt(1)], live, now).map((p) => p.t)).toEqual([now - 200_000, now - 1000]);
    // The live list missed the samples while the window was hidden; the answer holds them.
    const stored = [pt(now - 350_000), pt(now - 290_000), pt(now - 250_000), pt(now - 210_000), pt(now - 200_000), pt(now - 100_000)];
    expect(historyView("5m", stored, live, now).map((p) => p.t)).toEqual([now - 290_000, now - 250_000, now - 210_000, now - 200_000, now - 100_000, now - 1000]);
    expect(historyView("5m", stored, [], now).map((p) => p.t)).toEqual(stored.slice(1).map((p) => p.t));
    expect(historyView("5m", [], live, now).map((p) => p.t)).toEqual([now - 200_000, now - 1000]);
  });
  it("1h appends newer live points", () => {
    expect(historyView("1h", [pt(10), pt(20)], [pt(15), pt(25)], 0).map((p) => p.t)).toEqual([10, 20, 25]);
    expect(historyView("1h", [], [pt(15)], 0)).toEqual([]);
  });
  it("after the clock was set back, a range ends at the program's now and the live points follow the answer by their place", () => {
    const T = 10_000_000;
    const back = T - 7_200_000;
    // Frames up to T, then the clock set back two hours.
    const live = [pt(T - 4000), pt(T - 2000), pt(T), pt(back), pt(back + 2000), pt(back + 4000)];
    expect(historyView("5m", [], live, back + 4500).map((p) => p.t)).toEqual([back, back + 2000, back + 4000]);
    // An answer read before the step: the frames after its last sample are the newer ones.
    const before = [pt(T - 4000), pt(T - 2000)];
    expect(historyView("5m", before, live, back + 4500).map((p) => p.t)).toEqual([back, back + 2000, back + 4000]);
    expect(historyView("1h", before, live, back + 4500).map((p) => p.t)).toEqual([back, back + 2000, back + 4000]);
    // An answer read after it, which the live list does not hold the last sample of.
    const after = [pt(back - 60_000), pt(back + 1000)];
    expect(historyView("1h", after, live, back + 4500).map((p) => p.t)).toEqual([back - 60_000, back + 1000, back + 2000, back + 4000]);
    // Set back 30 s: the samples before the step within the range still count.
    const small = [pt(T - 30_000), pt(T - 28_000), pt(T - 2000), pt(T), pt(T - 28_000 + 1), pt(T - 26_000)];
    expect(historyView("5m", [], small, T - 26_000).map((p) => p.t)).toEqual([T - 30_000, T - 28_000, T - 28_000 + 1, T - 26_000]);
  });
  it("the program's now: the newest frame's time carried on by the page's clock", () => {
    expect(programNow(null, null, 5000, 42)).toBe(42);
    expect(programNow({ t: 1_000_000 }, 2000, 5000, 9_999_999)).toBe(1_003_000);
    expect(programNow({ t: 1_000_000 }, 2000, 1000, 9_999_999)).toBe(1_000_000);
  });
  it("refetch intervals", () => {
    expect(["5m", "1h", "24h", "7d", "30d", "x"].map(historyRefetchMs)).toEqual([15000, 15000, 60000, 300000, 300000, null]);
  });
});

describe("frames in the order they come", () => {
  it("takes later frames whatever their time, the last one again, and leaves out earlier ones", () => {
    const o = newFrameOrder();
    const steps: [number, string][] = [[5000, "new"], [7000, "new"], [7000, "again"], [-7_193_000, "new"], [7000, "stale"], [-7_191_000, "new"], [-7_191_000, "again"]];
    expect(steps.map(([t]) => arrive(o, t, nextStamp(o)))).toEqual(steps.map(([, want]) => want));
  });
  it("leaves out an answer asked before a frame taken since, and takes one asked after", () => {
    const o = newFrameOrder();
    const asked = nextStamp(o);
    expect(arrive(o, 4000, nextStamp(o))).toBe("new"); // an event
    expect(arrive(o, 2000, asked)).toBe("stale");
    const later = nextStamp(o);
    expect(arrive(o, 6000, later)).toBe("new");
  });
});

describe("refetch gate", () => {
  it("paces requests by the minimum interval", () => {
    const g = newGate();
    expect(tryStart(g, 1000, 2000)).not.toBeNull();
    expect(tryStart(g, 2500, 2000)).toBeNull();
    expect(tryStart(g, 3000, 2000)).not.toBeNull();
  });
  it("one at a time: no request while the last is on its way, unless it is long overdue", () => {
    const g = newGate();
    const t1 = tryStart(g, 1000, 0, true)!;
    expect(tryStart(g, 1500, 0, true)).toBeNull(); // a new frame before the answer
    settle(g, t1);
    expect(isCurrent(g, t1)).toBe(true); // it lands
    const t2 = tryStart(g, 1600, 0, true)!;
    expect(t2).not.toBeNull();
    const t3 = tryStart(g, 1600 + PENDING_LIMIT_MS, 0, true)!;
    expect(t3).not.toBeNull();
    expect(isCurrent(g, t2)).toBe(false);
    expect(tryStart(g, 1700 + PENDING_LIMIT_MS, 0)).not.toBeNull(); // without the option, every frame
  });
  it("lets a slow answer land while no newer request started", () => {
    const g = newGate();
    const t1 = tryStart(g, 1000, 2000)!;
    expect(tryStart(g, 1500, 2000)).toBeNull(); // a new frame, but too soon
    expect(isCurrent(g, t1)).toBe(true);
    const t2 = tryStart(g, 3500, 2000)!;
    expect(isCurrent(g, t1)).toBe(false);
    expect(isCurrent(g, t2)).toBe(true);
  });
  it("paces from a first request at the page clock's start", () => {
    const g = newGate();
    expect(tryStart(g, 0, 2000)).not.toBeNull();
    expect(tryStart(g, 1500, 2000)).toBeNull();
    expect(tryStart(g, 2000, 2000)).not.toBeNull();
  });
  it("drops answers after a reset of the dependencies", () => {
    const g = newGate();
    const t1 = tryStart(g, 1000, 2000)!;
    reset(g);
    expect(isCurrent(g, t1)).toBe(false);
    expect(tryStart(g, 1001, 2000)).not.toBeNull();
  });
});
