// @vitest-environment happy-dom
import { act, useEffect } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, expect, it as test, vi } from "vitest";
import { ActionsProvider } from "../actions/ActionsProvider";
import { api } from "../bridge/api";
import { StoreContext, type Store } from "../store/StoreProvider";
import type { Config, Frame, Group, ProcessInfo, Usage } from "../store/types";
import { AppDrawerProvider, useDrawer } from "./AppDrawer";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
// The first render loads the whole drawer: on a machine busy with other builds that alone can
// take longer than the default five seconds.
const it = (name: string, body: () => Promise<void>) => test(name, body, 30_000);

const group = (over: Partial<Group>): Group => ({
  id: "system", kind: "system", name: "Debian GNU/Linux", subtitle: "126 system processes", iconPath: null, tool: null, projectPath: null,
  cpu: 75, memory: 2 * 1024 ** 3, energyW: 0, diskReadBps: 0, diskWriteBps: 0, netInBps: 0, netOutBps: 0, processCount: 126,
  ports: [], approximate: false, ageSecs: 600, canQuit: false, ioUnmeasured: 0, ...over,
});
const proc = (pid: number) => ({ pid, startTime: 1, name: `p${pid}`, command: "", cpuPercent: 0, memoryBytes: 1, ports: [], ours: false, approximate: false }) as unknown as ProcessInfo;

let root: Root;
let host: HTMLDivElement;
beforeEach(() => {
  // The list was read one sample later than the frame: five more processes.
  vi.spyOn(api, "groupProcesses").mockResolvedValue(Array.from({ length: 131 }, (_, i) => proc(i + 1)));
  vi.spyOn(api, "groupSeries").mockResolvedValue({ t: [], cpu: [], memory: [] });
  vi.spyOn(api, "usage").mockResolvedValue([{ id: "system", name: "Debian GNU/Linux", kind: "system", cpuSecs: 60, memByteSecs: 0, peakMemory: 0, diskRead: 0, diskWrite: 0, netIn: 0, netOut: 0, energyJ: 0, seconds: 60 } as Usage]);
  host = document.createElement("div");
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  vi.unstubAllGlobals();
});

function Opener({ id }: { id: string }) {
  const { open } = useDrawer();
  useEffect(() => open(id), [open, id]);
  return null;
}

async function show(g: Group, networkUnit: Config["networkUnit"] = "bytes", t = 1, others: Group[] = []) {
  const frame = { t, system: {}, groups: [g, ...others] } as unknown as Frame;
  const store = { frame, machine: { cores: 8 }, config: { networkUnit }, live: [], spark: () => undefined } as unknown as Store;
  await act(async () =>
    root.render(
      <StoreContext.Provider value={store}>
        <ActionsProvider><AppDrawerProvider><Opener id={g.id} /></AppDrawerProvider></ActionsProvider>
      </StoreContext.Provider>,
    ));
  await act(async () => {});
}

const cell = (label: string) =>
  [...host.querySelectorAll(".stat")].find((e) => e.querySelector(".mark")?.textContent === label)?.textContent ?? null;
const day = (label: string) =>
  [...host.querySelectorAll(".drawer-day-cell")].find((e) => e.querySelector(".mark")?.textContent === label)?.textContent ?? null;

it("says the OS's storage and traffic are not measured where its processes' counters could not be read, instead of 0", async () => {
  await show(group({ ioUnmeasured: 120 }));
  expect(cell("Storage I/O")).toBe("Storage I/O—not measured for 120 of its 126 processes");
  expect(cell("Traffic")).toBe("Traffic—not measured for 120 of its 126 processes");
  expect([day("Written"), day("Traffic")]).toEqual(["Written—", "Traffic—"]);
  expect(host.textContent).not.toMatch(/0 B\/s|0 B\b/);
});

it("shows measured figures as numbers, traffic in the user's network unit", async () => {
  await show(group({ id: "app:x", kind: "app", name: "X", subtitle: null, netInBps: 400, diskWriteBps: 1000 }), "bits");
  expect(cell("Storage I/O")).toBe("Storage I/O1.00KB/s");
  expect(cell("Traffic")).toBe("Traffic3.20Kb/s");
  expect(day("Written")).toBeNull(); // no usage row for this group
});

it("counts the group's processes once: the header and the list heading agree", async () => {
  await show(group({}));
  expect(host.querySelector(".drawer-sub")?.textContent).toBe("126 system processes");
  expect([...host.querySelectorAll(".drawer-heading")].map((e) => e.textContent)).toContain("Processes · 126");
});

const rows = () => [...host.querySelectorAll(".drawer-proc")];
const note = () => host.querySelector(".drawer-note")?.textContent ?? null;

it("says whose another account's group is, and that its ports were not measured rather than none", async () => {
  await show(group({
    id: "user:1001:exec:python3", kind: "cli", name: "python3 (brevolin-other)", subtitle: null, processCount: 1,
    cpu: 100, ioUnmeasured: 1, ports: [],
  }));
  expect(note()).toBe("Belongs to another account, brevolin-other — Brevolin leaves it alone.");
  expect(cell("Processes")).toBe("Processes1ports not measured");
  expect(host.textContent).not.toContain("no ports");
  expect(host.textContent).not.toContain("or another user");
  expect(host.querySelector(".drawer-foot button.primary, .drawer-foot .btn-primary")).toBeNull();
});

it("says Brevolin's own group is Brevolin itself, with no Stop on its process", async () => {
  const own = { ...proc(7), name: "brevolin", ours: false };
  vi.mocked(api.groupProcesses).mockResolvedValue([own]);
  await show(group({ id: "exec:/usr/bin/brevolin", kind: "cli", name: "brevolin", subtitle: null, processCount: 1, canQuit: false }));
  expect(note()).toBe("This is Brevolin itself. It can't be stopped from here.");
  expect(rows()).toHaveLength(1);
  expect(host.querySelector(".proc-stop")).toBeNull();
});

it("says which process of the OS the user's app holds, not that the app is the OS's", async () => {
  const mine = (pid: number, name: string) => ({ ...proc(pid), name, ours: true });
  vi.mocked(api.groupProcesses).mockResolvedValue([mine(1, "fakeapp"), mine(2, "bash"), { ...proc(3), name: "su" }]);
  await show(group({ id: "/usr/share/applications/fakeapp.desktop", kind: "app", name: "FakeApp", subtitle: null, processCount: 3, memory: 3, canQuit: false }), "bytes", 1, [group({})]);
  expect(note()).toBe("Holds su, which is part of Debian GNU/Linux — Brevolin leaves it alone.");
  expect(host.textContent).not.toContain("or another user");
  expect(host.querySelector(".drawer-foot button")?.textContent ?? "").not.toMatch(/Quit/);
});

it("keeps the OS's note for the OS's group, and names the listening ports of the user's own", async () => {
  await show(group({}));
  expect(note()).toBe("Part of Debian GNU/Linux — Brevolin leaves it alone.");
  await show(group({ id: "exec:/usr/local/bin/srv", kind: "cli", name: "srv", subtitle: null, processCount: 131, canQuit: true, ports: [{ port: 8766, connections: 0 }] }));
  expect(note()).toBeNull();
  expect(cell("Processes")).toBe("Processes131:8766");
  await show(group({ id: "exec:/usr/local/bin/idle", kind: "cli", name: "idle", subtitle: null, processCount: 131, canQuit: true }));
  expect(cell("Processes")).toBe("Processes131no ports");
});

it("says how many more processes there are than the list shows", async () => {
  vi.mocked(api.groupProcesses).mockResolvedValue(Array.from({ length: 94 }, (_, i) => proc(i + 1)));
  await show(group({ processCount: 94 }));
  expect([...host.querySelectorAll(".drawer-heading")].map((e) => e.textContent)).toContain("Processes · 94");
  expect(rows()).toHaveLength(40);
  expect(host.querySelector(".drawer-more")?.textContent).toBe("and 54 more");
});

it("reads the list again at once when it came from another sample than the frame shown", async () => {
  const fetch = vi.mocked(api.groupProcesses);
  fetch.mockReset();
  // The first answer was read one sample away from the frame's "3 processes".
  fetch.mockResolvedValueOnce([1, 2, 3, 4, 5, 6].map(proc)).mockResolvedValue([1, 2, 3].map(proc));
  await show(group({ id: "exec:/usr/local/bin/w", kind: "cli", name: "w", subtitle: "3 processes", processCount: 3, canQuit: true }));
  await act(async () => {});
  // Well within the usual four seconds, the list is read again and agrees with the header.
  expect(fetch).toHaveBeenCalledTimes(2);
  expect(host.querySelector(".drawer-sub")?.textContent).toBe("3 processes");
  expect([...host.querySelectorAll(".drawer-heading")].map((e) => e.textContent)).toContain("Processes · 3");
  expect(rows()).toHaveLength(3);
});

const KB = 1024;
const python = (memory: number) => group({ id: "exec:/usr/bin/python3", kind: "cli", name: "python3", subtitle: null, processCount: 1, memory, canQuit: true });
const one = (memoryBytes: number) => [{ ...proc(42), name: "python3", memoryBytes }];
const rowMemory = () => [...(host.querySelector(".drawer-proc")?.querySelectorAll(":scope > .num") ?? [])].at(-1)?.textContent;

// The process list's answers, from none; figures that count towards a new value would read
// between two frames for a moment, so they are drawn at once.
function listAnswers() {
  vi.stubGlobal("matchMedia", () => ({ matches: true, addEventListener() {}, removeEventListener() {} }));
  const fetch = vi.mocked(api.groupProcesses);
  fetch.mockReset();
  return fetch;
}

// One group at one moment: the frame says 792 KB; the trail was read a sample later (812 KB),
// the process list in an earlier sample (284 KB) and the day's usage a minute ago, before the
// trail's 900 KB. Every figure the drawer shows is of the frame it draws.
it("draws every figure of one frame, whatever sample each answer was read in", async () => {
  const fetch = listAnswers();
  let answer: (rows: ProcessInfo[]) => void = () => {};
  fetch.mockResolvedValueOnce(one(284 * KB)).mockResolvedValueOnce(one(792 * KB))
    .mockImplementationOnce(() => new Promise((res) => { answer = res; }));
  vi.mocked(api.groupSeries).mockResolvedValue({ t: [1000, 2000, 3000, 4000], cpu: [1, 1, 1, 1], memory: [700 * KB, 900 * KB, 792 * KB, 812 * KB] });
  vi.mocked(api.usage).mockResolvedValue([{ id: "exec:/usr/bin/python3", name: "python3", kind: "cli", iconPath: null, cpuSecs: 1, memByteSecs: 0, peakMemory: 800 * KB, diskRead: 0, diskWrite: 0, netIn: 0, netOut: 0, energyJ: 0, seconds: 60 }]);
  const ramChart = () => host.querySelectorAll(".drawer-chart")[1];
  const figures = () => ({
    ram: cell("RAM"),
    now: ramChart()?.querySelector(".tsc-summary .item .num")?.textContent,
    row: rowMemory(),
    chartPeak: ramChart()?.textContent?.match(/Peak ?([\d.]+ [KMG]B)/)?.[1],
    dayPeak: day("Peak RAM"),
  });

  await show(python(792 * KB), "bytes", 3000);
  await act(async () => {});
  expect(figures()).toEqual({ ram: "RAM792KB", now: "792 KB", row: "792 KB", chartPeak: "900 KB", dayPeak: "Peak RAM900 KB" });

  // The next frame: until its own list comes, the drawer keeps drawing the frame it has.
  await show(python(800 * KB), "bytes", 4000);
  expect(figures()).toMatchObject({ ram: "RAM792KB", now: "792 KB", row: "792 KB" });
  await act(async () => answer(one(800 * KB)));
  await act(async () => {});
  expect(figures()).toMatchObject({ ram: "RAM800KB", now: "800 KB", row: "800 KB" });
});

// Under load the list takes longer than a frame to come: the frames that arrive meanwhile ask for
// no other list, so the one on its way lands and the drawer moves to the frame it was read in.
it("lands a list slower than a frame and draws the frame it was read in", async () => {
  const fetch = listAnswers();
  let answer: (rows: ProcessInfo[]) => void = () => {};
  fetch.mockResolvedValueOnce(one(792 * KB))
    .mockImplementationOnce(() => new Promise((res) => { answer = res; }))
    .mockImplementation(() => new Promise(() => {}));
  const ram = () => [cell("RAM"), rowMemory()];

  await show(python(792 * KB), "bytes", 3000);
  await act(async () => {});
  expect(ram()).toEqual(["RAM792KB", "792 KB"]);
  await show(python(800 * KB), "bytes", 4000);
  await show(python(806 * KB), "bytes", 5000);
  expect(fetch).toHaveBeenCalledTimes(2);
  await act(async () => answer(one(800 * KB)));
  await act(async () => {});
  expect(ram()).toEqual(["RAM800KB", "800 KB"]);
});

// The drawer draws the newest frame whose process list has come, and holds it a few frames while
// a newer list is on its way. After the clock is set back the newer frames carry earlier times:
// the frame held from before must not be drawn until the clock catches up again.
it("follows the frames after the clock was set back instead of holding the one from before", async () => {
  const MB = 1024 ** 2;
  const app = (processCount: number) => group({ id: "app:x", kind: "app", name: "X", subtitle: null, processCount, memory: 100 * MB });
  vi.spyOn(api, "groupProcesses").mockResolvedValue([{ ...proc(1), memoryBytes: 50 * MB }, { ...proc(2), memoryBytes: 50 * MB }]);
  const T = 1_800_000_000_000;
  const sub = () => host.querySelector(".drawer-sub")?.textContent;
  await show(app(2), "bytes", T);
  expect(sub()).toMatch(/^2 processes/);
  await show(app(3), "bytes", T + 2000); // its list has not come yet: the frame of the last list is held
  expect(sub()).toMatch(/^2 processes/);
  await show(app(4), "bytes", T - 7_200_000);
  expect(sub()).toMatch(/^4 processes/);
});
