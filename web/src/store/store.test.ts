import { describe, expect, it } from "vitest";
import { appendLive, feedRings, historyView, historyRefetchMs, LIVE_MAX, livePoint, type Ring } from "./live";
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
  it("adds no frame older than the seeded history's last point", () => {
    const seeded = [livePoint(frame(10)), livePoint(frame(12))];
    expect(appendLive(seeded, frame(11))).toBe(seeded);
    expect(appendLive(seeded, frame(12))).toBe(seeded);
    expect(appendLive(seeded, frame(14)).map((p) => p.t)).toEqual([10, 12, 14]);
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
  it("refetch intervals", () => {
    expect(["5m", "1h", "24h", "7d", "30d", "x"].map(historyRefetchMs)).toEqual([15000, 15000, 60000, 300000, 300000, null]);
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
