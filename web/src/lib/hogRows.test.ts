import { describe, expect, it } from "vitest";
import type { Group, ProcessInfo } from "../store/types";
import * as h from "./hogRows";

const group = (id: string, over: Partial<Group> = {}): Group => ({
  id, kind: "app", name: id, subtitle: null, iconPath: `/apps/${id}`, tool: null, projectPath: null, cpu: 0, memory: 0,
  energyW: 0, diskReadBps: 0, diskWriteBps: 0, netInBps: 0, netOutBps: 0, processCount: 1, ports: [], approximate: false,
  ageSecs: 0, canQuit: true, ioUnmeasured: 0, ...over,
});
const cpu: h.Column = { key: "cpu", label: "CPU", value: (g) => g.cpu, render: (g) => String(g.cpu), color: "bar" };
const mem: h.Column = { key: "memory", label: "RAM", value: (g) => g.memory, render: (g) => String(g.memory) };

describe("filter", () => {
  const gs = [group("Chrome (beta)", { subtitle: "~/code/[site]" }), group("Safari"), group("vite", { subtitle: "~/code/app" })];
  it.each([
    ["", ["Chrome (beta)", "Safari", "vite"]],
    ["  SAF ", ["Safari"]],
    ["(", ["Chrome (beta)"]],
    ["[site", ["Chrome (beta)"]],
    ["code/", ["Chrome (beta)", "vite"]],
    [".*", []],
  ])("%j", (text, names) => {
    expect(h.filterGroups(gs, text).map((g) => g.name)).toEqual(names);
  });
  it.each([[0, "Filter 0 apps"], [1, "Filter 1 app"], [19, "Filter 19 apps"]])("offers to filter %i: %s", (n, text) => {
    expect(h.filterPlaceholder(n)).toBe(text);
  });
});

describe("sort", () => {
  const gs = [group("a", { cpu: 5, memory: 3 }), group("b", { cpu: 9, memory: 3 }), group("c", { cpu: 5, memory: 1 }), group("d", { cpu: NaN, memory: 2 })];
  it("orders by the column, equal values in frame order, a bad value as 0", () => {
    expect(h.sortGroups(gs, cpu, true).map((g) => g.id)).toEqual(["b", "a", "c", "d"]);
    expect(h.sortGroups(gs, mem, false).map((g) => g.id)).toEqual(["c", "d", "a", "b"]);
  });
  it("sorts a new column descending and flips the current one", () => {
    expect(h.nextSort({ key: "cpu", desc: true }, "memory")).toEqual({ key: "memory", desc: true });
    expect(h.nextSort({ key: "memory", desc: true }, "memory")).toEqual({ key: "memory", desc: false });
  });
});

describe("share and top hog", () => {
  it.each([
    ["two equal largest are both top", [group("a", { cpu: 40 }), group("b", { cpu: 40 }), group("c", { cpu: 10 })], ["a", "b"], [1, 1, 0.25]],
    ["a system largest is never top", [group("s", { kind: "system", cpu: 80 }), group("a", { cpu: 40 })], [], [1, 0.5]],
    ["all zero: no top, share 0", [group("a"), group("b")], [], [0, 0]],
    ["non-finite figures count 0", [group("a", { cpu: Infinity }), group("b", { cpu: NaN })], [], [0, 0]],
  ])("%s", (_, gs, tops, shares) => {
    const top = h.shareTop(gs, cpu);
    expect(gs.filter((g) => h.isTopHog(g, cpu, top)).map((g) => g.id)).toEqual(tops);
    expect(gs.map((g) => h.shareOf(g, cpu, top))).toEqual(shares);
    for (const s of shares) expect(Number.isFinite(h.barPercent(s))).toBe(true);
  });
  it("keeps a sliver of bar for tiny shares", () => {
    expect(h.barPercent(0)).toBe(2);
    expect(h.barPercent(NaN)).toBe(2);
    expect(h.barPercent(0.5)).toBe(50);
  });
});

describe("using the most", () => {
  const os = { id: "system", kind: "system", name: "Debian GNU/Linux", cpu: 0 } as Group;
  const g = (name: string, cpu: number) => ({ id: name, kind: "app", name, cpu }) as Group;
  it.each([
    ["the busiest app", 10, "Firefox", ["Firefox", "Slack"]],
    ["the OS's own processes when they use more", 92, "Debian GNU/Linux", ["Debian GNU/Linux", "Firefox"]],
    ["an app on a tie with the OS", 30, "Firefox", ["Firefox", "Slack"]],
  ])("names %s", (_, systemCpu, top, ranked) => {
    const groups = [{ ...os, cpu: systemCpu }, g("Slack", 3.6), g("Firefox", 30)];
    expect(h.usingTheMost(groups, (x) => x.cpu)?.name).toBe(top);
    expect(h.rankedUsers(groups, (x) => x.cpu, 2).map((x) => x.name)).toEqual(ranked);
  });
  it("names the later of equal apps, as the program does, and ranks it first", () => {
    const groups = [{ ...os, cpu: 20 }, g("Slack", 30), g("Mail", 5), g("Firefox", 30)];
    expect(h.usingTheMost(groups, (x) => x.cpu)?.name).toBe("Firefox");
    expect(h.rankedUsers(groups, (x) => x.cpu, 3).map((x) => x.name)).toEqual(["Firefox", "Slack", "Mail"]);
  });
  it("names nobody without groups, and the OS alone when it is all there is", () => {
    expect(h.usingTheMost([] as Group[], (x) => x.cpu)).toBeNull();
    expect(h.usingTheMost([{ ...os, cpu: 0 }], (x) => x.cpu)).toBeNull();
    expect(h.usingTheMost([{ ...os, cpu: 5 }], (x) => x.cpu)?.name).toBe("Debian GNU/Linux");
  });
});

describe("storage and traffic columns", () => {
  const disk = h.ioColumn({ key: "disk", label: "Disk", value: (g) => g.diskWriteBps, render: (g) => `${g.diskWriteBps} B/s`, color: "bar" });
  it.each([
    ["a measured group", 0, 5, "5 B/s"],
    ["a group with processes whose counters could not be read", 3, 0, "—"],
  ])("%s", (_, ioUnmeasured, value, text) => {
    const g = group("a", { diskWriteBps: 5, processCount: 4, ioUnmeasured });
    expect([disk.value(g), disk.render(g)]).toEqual([value, text]);
  });
  it("says for how many processes it is not measured", () => {
    expect(h.ioNotMeasuredText(group("a", { processCount: 4, ioUnmeasured: 3 }))).toBe("not measured for 3 of its 4 processes");
    expect(h.ioNotMeasuredText(group("a", { processCount: 4, ioUnmeasured: 4 }))).toBe("not measured for its processes");
  });
});

describe("menus and folders", () => {
  const labels = (g: Group) => h.menuItems(g).map((i) => `${i.label}${i.type === "action" && i.disabled ? " (off)" : ""}`);
  it.each([
    ["app", group("Figma"), ["Quit Figma", "Restart Figma", "Force Quit…", "Show in folder"]],
    ["app that may not quit", group("Dock", { canQuit: false }), ["Quit Dock (off)", "Restart Dock (off)", "Force Quit… (off)", "Show in folder"]],
    ["agent", group("claude", { kind: "ai", iconPath: null, projectPath: "/p" }), ["Stop session", "Show in folder"]],
    ["tool without project", group("pg", { kind: "cli", iconPath: "/usr/bin/pg" }), ["Stop", "Show in folder"]],
    ["dev server without folder", group("vite", { kind: "dev", iconPath: "/x" }), ["Stop"]],
    ["system", group("system", { kind: "system" }), []],
  ])("%s", (_, g, want) => {
    expect(labels(g)).toEqual(want);
  });
  it("reveals the tool's executable from the menu but not from the drawer", () => {
    const g = group("pg", { kind: "cli", iconPath: "/usr/bin/pg" });
    expect(h.menuRevealPath(g)).toBe("/usr/bin/pg");
    expect(h.drawerRevealPath(g)).toBeNull();
    expect(h.drawerRevealPath(group("vite", { kind: "dev", projectPath: "/code/site" }))).toBe("/code/site");
  });
});

describe("texts", () => {
  it.each([[3599, "3599 J"], [3600, "1.0 Wh"], [-5, "0 J"], [NaN, "0 J"]])("energy %s", (j, text) => {
    expect(h.energyText(j)).toBe(text);
  });
  it("counts the rows left out", () => {
    expect(h.moreLine(45, 30)).toBe("and 15 more");
    expect(h.moreLine(30, 30)).toBeNull();
    expect(h.processCountText(1)).toBe("1 process");
  });
});

describe("the drawer's note on what it leaves alone", () => {
  const OS = "Debian GNU/Linux";
  const proc = (name: string, ours: boolean, approximate = false) =>
    ({ pid: 1, ppid: 0, startTime: 1, name, command: name, memoryBytes: 1, cpuPercent: 0, kind: "other", orphaned: false, ports: [], ours, approximate }) as ProcessInfo;
  const app = group("FakeApp", { id: "/usr/share/applications/fakeapp.desktop", canQuit: false });
  const terminal = [proc("fakeapp", true), proc("bash", true)];
  it.each<[string, ProcessInfo[] | null, string | null]>([
    // The user's app holding a process of the OS: the app is the user's, the process is not.
    ["su in its terminal", [...terminal, proc("su", false)], `Holds su, which is part of ${OS} — Brevolin leaves it alone.`],
    ["su and sudo, twice", [...terminal, proc("sudo", false), proc("su", false), proc("sudo", false)], `Holds su and sudo, which are part of ${OS} — Brevolin leaves it alone.`],
    ["many", [...terminal, proc("d", false), proc("c", false), proc("b", false), proc("a", false)], `Holds a, b, c and 1 more, which are part of ${OS} — Brevolin leaves it alone.`],
    ["nothing of the user's", [proc("fakeapp", false)], `Part of ${OS} or another user — Brevolin leaves it alone.`],
    ["a row that could not be read", [...terminal, proc("pid 9", false, true)], `Part of ${OS} or another user — Brevolin leaves it alone.`],
    ["Brevolin itself in it", [...terminal, proc("brevolin", false)], `Part of ${OS} or another user — Brevolin leaves it alone.`],
    ["its processes not yet listed", null, null],
  ])("%s", (_, rows, note) => {
    expect(h.leftAloneNote(app, OS, rows)).toBe(note);
  });
  it("keeps the notes the group alone tells, list or none", () => {
    const rows = [...terminal, proc("su", false)];
    expect(h.leftAloneNote({ ...app, canQuit: true }, OS, rows)).toBeNull();
    expect(h.leftAloneNote(group("system", { kind: "system", name: OS, canQuit: false }), OS, null)).toBe(`Part of ${OS} — Brevolin leaves it alone.`);
    expect(h.leftAloneNote(group("user:1001:x", { name: "x (other)", canQuit: false }), OS, rows)).toBe("Belongs to another account, other — Brevolin leaves it alone.");
    expect(h.leftAloneNote(group("exec:/usr/bin/brevolin", { kind: "cli", name: "brevolin", canQuit: false }), OS, null)).toBe("This is Brevolin itself. It can't be stopped from here.");
  });
});

describe("columns in a narrow table", () => {
  const col = (key: string, width?: number) => ({ key, label: key, value: () => 0, render: () => "", width }) as h.Column;
  const cpuCols = [col("cpu", 84), col("memory", 96), col("procs")];
  const ioCols = [col("disk"), col("read"), col("write"), col("memory", 96)];
  const keys = (r: { columns: h.Column[]; trend: boolean }) => [r.columns.map((c) => c.key).join(" "), r.trend];
  it.each([
    ["not measured yet: everything", 0, cpuCols, true, "cpu", ["cpu memory procs", true]],
    ["wide: everything", 956, cpuCols, true, "cpu", ["cpu memory procs", true]],
    ["a small window: the trend goes first", 540, cpuCols, true, "cpu", ["cpu memory procs", false]],
    ["then the rightmost columns", 540, ioCols, false, "disk", ["disk read write", false]],
    ["never the first, nor the sorted one", 400, ioCols, false, "memory", ["disk memory", false]],
  ])("%s", (_, width, columns, trend, sortKey, want) => {
    const r = h.fitColumns(width as number, columns as h.Column[], trend as boolean, sortKey as string);
    expect(keys(r)).toEqual(want);
    if ((width as number) > 0) {
      const used = r.columns.reduce((a, c) => a + (c.width ?? 92), 0) + (r.trend ? 92 : 0);
      expect((width as number) - 50 - used >= h.NAME_MIN || r.columns.length <= 2).toBe(true);
    }
  });
});
