import { describe, expect, it } from "vitest";
import {
  accessoriesNote, accessoryRows, agentsFlag, audioSummary, barWidth, checksNote, batteryFigure, fanText, gpuFigure, memoryFigure, portsSummary,
  processorFigure, storageFigure, thermalsFigure, todaySummary,
} from "./pulseFigures";
import type { ActionRecord, AudioReport, BluetoothReport, Frame, PortEntry, Session, SystemStats, Usage } from "../store/types";

const GIB = 1024 ** 3;
type Power = NonNullable<SystemStats["power"]>;
const power = (over: Partial<Power>): Power =>
  ({ level: 50, charging: false, pluggedIn: false, health: 91.4, minutesToEmpty: null, minutesToFull: null, ...over }) as Power;

describe("flags and figures", () => {
  it.each([[84.9, null, false], [85, "Busy", true], [95, "Maxed", true]])("processor at %s", (total, word, accent) => {
    const f = processorFigure({ total } as SystemStats["cpu"]);
    expect([f.flag?.word ?? null, f.accent, f.unit]).toEqual([word, accent, "% in use"]);
  });

  it.each([["normal", null, false], ["warning", "Tight", true], ["critical", "Critical", true]])("memory pressure %s", (pressure, word, accent) => {
    const f = memoryFigure({ used: 7.5 * GIB, total: 16 * GIB, pressure } as SystemStats["memory"]);
    expect([f.flag?.word ?? null, f.accent, f.value, f.unit]).toEqual([word, accent, "7.5", "GB of 16 GB"]);
  });

  it.each([
    // free, total → value, unit, flag, accent, note
    [10 * GIB, 100 * GIB, "10", "GB free", null, false, "90% of 100 GB used"],
    [9.5 * GIB, 100 * GIB, "9.5", "GB free", "Low", true, "91% of 100 GB used"],
    [4 * GIB, 100 * GIB, "4.0", "GB free", "Almost full", true, "96% of 100 GB used"],
    [0, 0, "0", "B free", "Almost full", true, "0% of 0 B used"],
    // df's Use% is rounded up: 21.3 % used reads 22 %, and a sliver is 1 %, not "<1%".
    [78.7 * GIB, 100 * GIB, "79", "GB free", null, false, "22% of 100 GB used"],
    [99.9 * GIB, 100 * GIB, "100", "GB free", null, false, "1% of 100 GB used"],
  ])("storage with %d free of %d", (free, total, value, unit, word, accent, note) => {
    const f = storageFigure({ free, total } as SystemStats["disk"]);
    expect([f.value, f.unit, f.flag?.word ?? null, f.accent, f.note]).toEqual([value, unit, word, accent, note]);
    expect(Number.isFinite(f.used)).toBe(true);
  });

  it.each([
    [power({ level: 15 }), "Low", "warning", true],
    [power({ level: 10 }), "Low", "critical", true],
    [power({ level: 15, pluggedIn: true }), null, null, true],
    [power({ level: 15, charging: true, pluggedIn: true }), "Charging", "good", false],
    [power({ level: 80 }), null, null, false],
  ])("battery %j", (p, word, tone, accent) => {
    const f = batteryFigure(p);
    expect([f.flag?.word ?? null, f.flag?.tone ?? null, f.accent]).toEqual([word, tone, accent]);
  });

  it.each([
    [power({ minutesToEmpty: 135 }), "2h 15m left on battery · health 91%"],
    [power({ minutesToEmpty: 0, minutesToFull: 40, charging: true }), "Full in 40m · health 91%"],
    [power({ pluggedIn: true }), "Plugged in · health 91%"],
    [power({}), "On battery · health 91%"],
  ])("battery note %#", (p, note) => expect(batteryFigure(p).note).toBe(note));

  const text = (n: { text: string }[]) => n.map((p) => p.text).join("");
  it.each([
    ["fair", 60, "Warm", "60", false],
    ["serious", 40, "Throttling", "40", true],
    ["nominal", 95, "Hot", "95", true],
    ["nominal", 75, "Warm", "75", false],
    ["nominal", 0, "Normal", "—", false],
  ])("thermal %s at %d °C", (thermal, cpu, word, value, accent) => {
    const f = thermalsFigure({ thermal, sensors: { cpu, gpu: null, soc: null, ssd: null, battery: null, hottest: ["CPU Die", 70], fans: [{ index: 0, rpm: 0.5, min: 0, max: 0 }], sensorCount: 1 } });
    expect([f.flag?.word, f.value, f.accent]).toEqual([word, value, accent]);
    expect(text(f.note)).toBe("Warmest: cpu die · fan off");
    expect(f.note[1]).toEqual({ text: "cpu die", bold: true });
  });

  it.each([
    ["nominal", null, ""],
    ["fair", "Warm", ""],
    ["serious", "Throttling", " · fan off"],
  ])("with no sensors at all and thermal %s, claims no temperature", (thermal, word, fanNote) => {
    const fans = fanNote ? [{ index: 0, rpm: 0, min: 0, max: 0 }] : [];
    const f = thermalsFigure({ thermal, sensors: { cpu: null, gpu: null, soc: null, ssd: null, battery: null, hottest: null, fans, sensorCount: 0 } });
    expect([f.flag?.word ?? null, f.value, f.unit, text(f.note)]).toEqual([word, "—", "", `No temperature sensors could be read on this computer${fanNote}`]);
  });

  it("says a GPU that is not reported, instead of a load of 0", () => {
    expect(gpuFigure(null)).toMatchObject({ value: "—", unit: "", flag: null, note: "Not reported by this computer" });
    expect(gpuFigure({ name: "Radeon", utilization: 0, memoryUsed: 0 })).toMatchObject({ value: "0", unit: "%" });
  });

  it("reads sensors in °F, or says it is still reading them", () => {
    const f = thermalsFigure({ thermal: "nominal", sensors: null }, "f");
    expect([f.value, f.unit, text(f.note)]).toEqual(["—", "°F", "Reading sensors"]);
    expect(fanText(1234.4)).toBe("1,234 rpm");
  });
});

describe("the other tiles", () => {
  it.each([
    [[], null],
    [[{ state: "working" }, { state: "ghost" }, { state: "abandoned" }], "2 forgotten"],
    [[{ state: "working" }, { state: "stale" }], "2 running"],
    // A server started by hand is a session of the Servers page, not an agent.
    [[{ state: "idle", tool: "dev-server", pid: 7 }, { state: "idle", tool: "mcp-server", pid: 8 }], null],
    [[{ state: "idle", tool: "dev-server", pid: 7 }, { state: "working", tool: "codex", pid: 9 }], "1 running"],
  ])("agents flag %#", (sessions, word) => expect(agentsFlag({ sessions: sessions as Session[] })?.word ?? null).toBe(word));

  it.each([
    [[{ kind: "app" }], 1, " Brevolin checks 1 app every 1 second."],
    [[{ kind: "app" }, { kind: "cli" }], 2, " Brevolin checks 2 apps every 2 seconds."],
    // The OS's own group counts, as in "164 processes in 6 apps" beside it.
    [[{ kind: "app" }, { kind: "cli" }, { kind: "system" }], 2, " Brevolin checks 3 apps every 2 seconds."],
  ])("counts what it checks in words that agree (%#)", (groups, intervalSecs, note) => {
    expect(checksNote({ groups: groups as Frame["groups"], intervalSecs })).toBe(note);
  });

  it("never gives a bar NaN or less than 2%", () => {
    expect([barWidth(0, 0), barWidth(5, 0), barWidth(1, 100), barWidth(50, 100), barWidth(NaN, 10)]).toEqual([2, 2, 2, 50, 2]);
  });

  it("speaks of the microphone when an app both listens and plays", () => {
    const r = {
      outputs: [{ name: "Speakers", isDefault: true, volume: 0.456, muted: false }],
      apps: [{ name: "Zoom", playing: true, listening: true }, { name: "Music", playing: true, listening: false }],
    } as unknown as AudioReport;
    const s = audioSummary(r);
    expect([s.output, s.level, s.micOn, s.note.map((p) => p.text).join("")]).toEqual(["Speakers", "46%", true, "Zoom is using the microphone"]);
    const quiet = audioSummary({ outputs: [{ name: "X", isDefault: true, volume: 0.5, muted: true }], apps: [] } as unknown as AudioReport);
    expect([quiet.level, quiet.meter, quiet.note[0].text]).toEqual(["muted", 0, "Nothing playing"]);
    expect(audioSummary({ outputs: [], apps: [] } as unknown as AudioReport).output).toBeNull();
    const serverless = audioSummary({ outputs: [], inputs: [], apps: [], mixer: "unsupported" });
    expect([serverless.output, serverless.level, serverless.meter, serverless.note]).toEqual(["No sound server", null, null, []]);
  });

  it.each([
    [true, [], "Nothing connected over Bluetooth"],
    [false, [], "Nothing connected over Bluetooth"],
    [null, [], "No Bluetooth adapter"],
  ])("says why no accessory is listed (powered %s)", (powered, devices, note) => {
    expect(accessoriesNote({ powered, devices })).toBe(note);
  });

  it("lists connected accessories with their lowest level", () => {
    const r = { devices: [
      { name: "Buds", connected: true, battery: null, left: 40, right: 12 },
      { name: "Kbd", connected: false, battery: 5 },
      { name: "Mouse", connected: true, battery: null, left: null, right: null },
    ] } as unknown as BluetoothReport;
    expect(accessoryRows(r)).toEqual([{ name: "Buds", level: 12 }, { name: "Mouse", level: null }]);
  });

  it("counts idle dev ports and names the rest", () => {
    const p = (port: number, connections: number, groupKind: string, project: string | null = null) =>
      ({ port, connections, groupKind, project, groupName: "node" }) as PortEntry;
    const s = portsSummary([p(3000, 0, "dev", "site"), p(5432, 0, "cli"), p(8080, 3, "dev"), p(9229, 0, "dev"), p(1, 0, "dev")]);
    expect(s.idle).toBe(3);
    expect(s.rows[0]).toEqual({ port: 3000, name: "site", conn: "idle" });
    expect(s.rows[2].conn).toBe("3 conn");
    expect(s.more).toBe(1);
  });

  // The Servers tile said "tmp" (the folder Brevolin was started in) where Servers & ports said
  // "Brevolin itself": a port reads the same on both.
  it("names the program's own port as Servers & ports does", () => {
    const own = { port: 8766, connections: 2, groupKind: "cli", project: "tmp", groupName: "brevolin", hint: "Brevolin itself. It can't be stopped from here." } as PortEntry;
    expect(portsSummary([own]).rows[0].name).toBe("Brevolin itself");
  });

  it("sums today's freed bytes and shows the newest fix of any day", () => {
    const midnight = 1_000_000_000;
    const rec = (t: number, freedBytes: number, summary = "s") => ({ t, freedBytes, summary }) as ActionRecord;
    const yesterday = todaySummary([rec(midnight - 3_600_000, 5 * GIB, "Quit Slack")], null, midnight, midnight + 60_000);
    expect([yesterday.value, yesterday.unit, yesterday.note[0].text]).toEqual(["0", "MB freed by Brevolin", "No fixes needed today"]);
    expect(yesterday.last).toEqual({ ago: "1h 1m ago", summary: "Quit Slack" });
    const usage = [{ name: "Debian", kind: "system", cpuSecs: 900 }, { name: "Firefox", kind: "app", cpuSecs: 3700 }] as Usage[];
    const t = todaySummary([rec(midnight + 1, 1.5 * GIB), rec(midnight + 2, -GIB), rec(midnight + 3, 300 * 1024 ** 2)], usage, midnight);
    expect([t.value, t.unit]).toEqual(["1.8", "GB freed by Brevolin"]);
    expect(t.note.map((p) => p.text).join("")).toBe("3 fixes today · busiest: Firefox (1h 1m of processor)");
    expect(todaySummary([rec(midnight + 1, 200 * 1024 ** 2)], [], midnight).note[0].text).toBe("1 fix today");
  });

  // The log comes newest first. A fix made after the clock was set back two hours carries an
  // earlier time than the one before it, and is still the last fix.
  it("the last fix is the newest record of the log, whatever the clock said", () => {
    const T = 1_800_000_000_000;
    const log = [
      { t: T - 7_200_000 + 60_000, freedBytes: GIB, summary: "Quit Firefox" },
      { t: T, freedBytes: GIB, summary: "Quit Slack" },
    ] as ActionRecord[];
    expect(todaySummary(log, null, 0, T - 7_200_000 + 120_000).last?.summary).toBe("Quit Firefox");
  });

  it("names the OS's own processes as the day's busiest when they used more processor than any app", () => {
    const usage = [{ name: "python3.11", kind: "cli", cpuSecs: 660 }, { name: "Debian", kind: "system", cpuSecs: 4020 }] as Usage[];
    expect(todaySummary([], usage, 0).note.map((p) => p.text).join("")).toBe("No fixes needed today · busiest: Debian (1h 7m of processor)");
  });
});
