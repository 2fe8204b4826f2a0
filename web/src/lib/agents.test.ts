import { describe, expect, it } from "vitest";
import { agentLists, agentStats, costText, cpuText, lastActiveText, leftBehindEntries, leftBehindText, modelsText, portsText, toolName, viaText } from "./agents";
import type { Frame, ProcessInfo, Session, SessionCost } from "../store/types";

const MB = 1024 ** 2;
const session = (id: string, over: Partial<Session> = {}) =>
  ({ id, tool: "claude-code", state: "working", pid: 10, memoryBytes: 100 * MB, cost: null, ...over }) as Session;
const cost = (usd: number, usd24h: number, toolCalls24h = 0) => ({ usd, usd24h, toolCalls24h }) as SessionCost;

describe("lists and the stat strip", () => {
  it("counts only agents; servers alone give the empty page", () => {
    const f = { sessions: [session("d", { tool: "dev-server" }), session("m", { tool: "mcp-server" })], orphans: [] } as unknown as Frame;
    expect(agentLists(f).agents).toEqual([]);
    expect(agentStats(f).map((s) => [s.value, s.sub])).toEqual([
      ["0", "0 leftover entries"], ["0", "nothing left behind"], ["0", "every session in use"], ["$0", "0 tool calls · estimated"],
    ]);
  });

  it("speaks of one leftover entry and one tool call in the singular", () => {
    const f = { sessions: [session("r", { cost: cost(1, 1, 1) }), session("g", { state: "ghost", pid: null })], orphans: [] } as unknown as Frame;
    const subs = agentStats(f).map((s) => s.sub);
    expect([subs[0], subs[3]]).toEqual(["1 leftover entry", "1 tool call · estimated"]);
  });

  // "0 leftover entries" stood above "1 process whose session is gone".
  it("counts the processes left behind among the leftovers", () => {
    const f = { sessions: [], orphans: [{ pid: 7, memoryBytes: MB }] } as unknown as Frame;
    expect(agentStats(f)[0].sub).toBe("1 leftover entry");
  });

  it("names a leftover as its group does, and an agent only where one ran", () => {
    const groups = [{ id: "orphan:7:100", name: "python http.server", subtitle: "python http.server \u00b7 left behind" }];
    const leftover = (pid: number) => ({ pid, ppid: 1, startTime: 100, name: "bash", command: "bash", memoryBytes: MB, ports: [] }) as unknown as ProcessInfo;
    expect(leftBehindEntries([leftover(7)], groups)[0].program).toBe("python http.server");
    expect(leftBehindEntries([leftover(8)], groups)[0].program).toBe("bash");
    expect(leftBehindText(true)).toMatch(/^An agent can't clean up the servers it started once it exits, so init adopts them/);
    expect(leftBehindText(false)).toMatch(/so init adopted them/);
    expect(leftBehindText(false)).not.toMatch(/agent/i);
  });

  // A headless browser left behind listed its every helper, the sandboxed ones as "fdinfo" with no
  // program: one entry per leftover, named by its program, its project apart.
  it("lists a leftover with what it started as one entry naming its program", () => {
    const groups = [
      { id: "orphan:10:5", name: "chromium", subtitle: "chromium \u00b7 left behind" },
      { id: "orphan:20:6", name: "shop", subtitle: "vite \u00b7 left behind" },
    ];
    const row = (pid: number, ppid: number, name: string, ports: number[] = []) =>
      ({ pid, ppid, startTime: pid === 10 ? 5 : 6, name, command: name, memoryBytes: MB, ports: ports.map((port) => ({ port, connections: 0 })) }) as unknown as ProcessInfo;
    const orphans = [row(10, 1, "chromium", [9361]), row(11, 10, "chromium"), row(12, 11, "chromium"), row(20, 1, "node", [5173])];
    const entries = leftBehindEntries(orphans, groups);
    expect(entries.map((e) => [e.program, e.project, e.started, e.memoryBytes, e.ports.map((u) => u.port)])).toEqual([
      ["chromium", null, 2, 3 * MB, [9361]],
      ["vite", "shop", 0, MB, [5173]],
    ]);
    expect(agentStats({ sessions: [], orphans } as unknown as Frame)[0].sub).toBe("2 leftover entries");
  });

  it("sorts sessions into running, forgotten and in use", () => {
    const f = {
      sessions: [
        session("w", { cost: cost(5, 3, 12) }),
        session("a", { state: "abandoned", memoryBytes: 300 * MB }),
        session("s", { state: "stale", pid: null, memoryBytes: 0 }),
        session("g", { state: "ghost", pid: null, memoryBytes: 0, cost: cost(1, 0.5, 3) }),
        session("i", { state: "idle", tool: "copilot" }),
      ],
      orphans: [{ memoryBytes: 2 * MB }, { memoryBytes: 3 * MB }],
    } as unknown as Frame;
    const l = agentLists(f);
    expect([l.running, l.forgotten, l.inUse].map((x) => x.map((s) => s.id))).toEqual([["w", "a", "i"], ["a", "s", "g"], ["w", "i"]]);
    const stats = agentStats(f);
    expect(stats.map((s) => [s.label, s.value, s.unit, s.sub, s.accent])).toEqual([
      ["Running", "3", undefined, "4 leftover entries", false],
      ["Held by agents", "500", "MB", "+ 5.0 MB left behind", false],
      ["Forgotten", "3", undefined, "300 MB you could free", true],
      ["Spend · 24h", "$3.50", undefined, "15 tool calls · estimated", false],
    ]);
  });
});

describe("card texts", () => {
  it.each([
    [cost(12.4, 11.95), "$12"],
    [cost(40, 2), "$40 · $2.00 today"],
    [cost(40, 0.01), "$40"],
    [null, "—"],
  ])("cost %j reads %s", (c, want) => expect(costText(c)).toBe(want));

  it("writes ports, CPU, models, tools and entrypoints", () => {
    expect(portsText([{ port: 3000, connections: 2 }, { port: 9229, connections: 0 }])).toBe(":3000·2 :9229");
    expect(portsText([])).toBe("none");
    expect([cpuText(9.96), cpuText(10), cpuText(0)]).toEqual(["10.0%", "10%", "0.0%"]);
    expect(modelsText(["<synthetic>", "claude-opus-4"])).toBe("claude-opus-4");
    expect(modelsText(["<synthetic>"])).toBe("—");
    expect([toolName("copilot"), toolName("lm-studio"), toolName("constructor")]).toEqual(["copilot", "LM Studio", "constructor"]);
    expect([viaText("claude-desktop"), viaText("cli"), viaText(null)]).toEqual(["via Claude app", "via cli", null]);
  });

  it.each([
    // startTime (s), lastActive (ms) → text, with now = 10,000,000 ms
    [null, null, "unknown"],
    [null, 9_990_000, "just now"],
    [5000, 3_000_000, "1h 23m ago · reopened"],
    [1000, 7_000_000, "50m ago"],
  ])("last active for start %s and activity %s", (startTime, lastActive, want) => {
    expect(lastActiveText({ startTime, lastActive }, 10_000_000)).toBe(want);
  });
});
