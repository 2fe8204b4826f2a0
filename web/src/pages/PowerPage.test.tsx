// @vitest-environment happy-dom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { api } from "../bridge/api";
import { AppDrawerProvider } from "../hogs/AppDrawer";
import { StoreContext, type Store } from "../store/StoreProvider";
import type { Frame, Group, MachineInfo } from "../store/types";
import { PowerTile } from "./pulse/MachineTiles";
import { PowerPage } from "./PowerPage";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const GB = 1024 ** 3;
const app = { id: "app:firefox", kind: "app", name: "Firefox", cpu: 30, memory: GB, energyW: 0, ports: [], processCount: 1 } as unknown as Group;
const frame = (power: Frame["system"]["power"]) =>
  ({ t: 1, system: { power, appsWatts: 0, cpu: { total: 10 }, memory: {}, sensors: null, gpu: null }, groups: [app] }) as unknown as Frame;
const battery = { level: 80, charging: false, pluggedIn: false, watts: -6, cycleCount: 10, health: 95, temperatureC: null, minutesToEmpty: 90, minutesToFull: null };
const machine = (energyPerProcess: boolean) => ({ cores: 8, memory: 16 * GB, energyPerProcess }) as MachineInfo;

let root: Root;
let host: HTMLDivElement;
beforeEach(() => {
  vi.spyOn(api, "history").mockImplementation(() => Promise.resolve([]));
  host = document.createElement("div");
  root = createRoot(host);
});
afterEach(() => act(() => root.unmount()));

async function show(f: Frame, energy: boolean, tile = false) {
  const store = { frame: f, machine: machine(energy), config: null, live: [], spark: () => undefined } as unknown as Store;
  const body = tile
    ? <PowerTile frame={f} machine={store.machine!} live={[]} go={() => {}} openApp={() => {}} cpuScale="mac" networkUnit="bytes" temperatureUnit="c" />
    : <PowerPage range="5m" setRange={() => {}} go={() => {}} />;
  await act(async () => root.render(<StoreContext.Provider value={store}><AppDrawerProvider>{body}</AppDrawerProvider></StoreContext.Provider>));
}

const SENTENCE = "Energy per process is not measured here (Linux has no per-process energy counter).";
const marks = () => [...host.querySelectorAll(".stat .mark")].map((e) => e.textContent);

it.each([
  ["no battery", null],
  ["a battery", battery],
])("with %s and no per-app energy, says so instead of a table of 0 W", async (_, power) => {
  await show(frame(power), false);
  expect(host.textContent).toContain(SENTENCE);
  expect(host.querySelector(".hog-table")).toBeNull();
  expect(marks()).not.toContain("Apps");
});

it("ranks apps by energy where it is measured", async () => {
  await show(frame(battery), true);
  expect(host.querySelector(".hog-table")).not.toBeNull();
  expect(marks()).toContain("Apps");
  expect(host.textContent).not.toContain(SENTENCE);
});

it.each([
  [false, SENTENCE, null],
  [true, "Drawn by apps right now", "0"],
])("the Pulse tile without a battery, energy measured %s", async (energy, note, figure) => {
  await show(frame(null), energy, true);
  expect(host.querySelector(".pt-note")?.textContent).toBe(note);
  expect(host.querySelector(".pt-figure b")?.textContent ?? null).toBe(figure);
});
