// @vitest-environment happy-dom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import type { Config } from "./types";

const saves: { config: Config; keys: string[]; settle: (ok: boolean, answer?: Config) => void }[] = [];
const events = new Map<string, (payload: unknown) => void>();
const base = { theme: "system", textSize: "auto", onboarded: true } as Config;
let stored: Config = base;

vi.mock("../bridge/api", () => ({
  api: {
    machine: async () => null,
    getConfig: async () => stored,
    sparks: async () => ({}),
    history: async () => [],
    theme: async () => "dark",
    frame: () => new Promise(() => {}),
    setConfig: (config: Config, keys: string[]) =>
      new Promise((resolve, reject) =>
        saves.push({ config, keys, settle: (ok, answer) => (ok ? resolve(answer ?? config) : reject(new Error("no"))) })),
  },
}));
// Inside the shell: the store follows the program's events.
vi.mock("../bridge/internals", () => ({ caps: { inShell: true, transport: "webkit" } }));
vi.mock("../bridge/call", () => ({
  listenFor: (event: string, handler: (payload: unknown) => void) => {
    events.set(event, handler);
    return () => events.delete(event);
  },
}));

const { StoreProvider, useStore } = await import("./StoreProvider");

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let store: ReturnType<typeof useStore>;
function Probe() {
  store = useStore();
  return null;
}

beforeEach(async () => {
  saves.length = 0;
  stored = base;
  root = createRoot(document.createElement("div"));
  await act(async () => root.render(<StoreProvider><Probe /></StoreProvider>));
});
afterEach(() => act(() => root.unmount()));

it("puts back a failed save", async () => {
  act(() => store.saveConfig({ textSize: "150" }));
  expect(store.config?.textSize).toBe("150");
  expect(saves[0].config).toEqual({ ...base, textSize: "150" }); // the whole object
  await act(async () => saves[0].settle(false));
  expect(store.config).toEqual(base);
});

it("keeps a newer save of another key when an older one fails", async () => {
  act(() => store.saveConfig({ textSize: "150" }));
  act(() => store.saveConfig({ theme: "light" }));
  await act(async () => saves[0].settle(false));
  expect(store.config).toEqual({ ...base, theme: "light" });
  expect(saves[1].config).toEqual({ ...base, theme: "light" }); // without the refused size
  await act(async () => saves[1].settle(true));
  expect(store.config).toEqual({ ...base, theme: "light" });
});

it("shows a change made in another window and never sends that window's keys back", async () => {
  act(() => store.saveConfig({ theme: "light" }));
  expect(saves[0].keys).toEqual(["theme"]);
  // The other window picks °F; the program tells every window.
  act(() => events.get("config")!({ ...base, temperatureUnit: "f" }));
  expect(store.config).toEqual({ ...base, theme: "light", temperatureUnit: "f" });
  act(() => store.saveConfig({ textSize: "130" }));
  // This window's own answer, made before the other change, arrives after its announcement.
  await act(async () => saves[0].settle(true, { ...base, theme: "light" }));
  expect(store.config).toEqual({ ...base, theme: "light", temperatureUnit: "f", textSize: "130" });
  expect(saves[1].keys).toEqual(["textSize"]);
});

it("reads the settings again, unless a save started meanwhile", async () => {
  stored = { ...base, snoozed: { "cpu-hog:x": 9e12 } };
  await act(async () => store.reloadConfig());
  expect(store.config?.snoozed).toEqual({ "cpu-hog:x": 9e12 });
  stored = base;
  await act(async () => {
    store.reloadConfig();
    store.saveConfig({ theme: "dark" });
  });
  expect(store.config?.theme).toBe("dark");
  expect(store.config?.snoozed).toEqual({ "cpu-hog:x": 9e12 });
});

it("fails outside the provider with its own words", () => {
  const r = createRoot(document.createElement("div"));
  const spy = vi.spyOn(console, "error").mockImplementation(() => {});
  expect(() => act(() => r.render(<Probe />))).toThrow("useStore outside StoreProvider");
  spy.mockRestore();
});
