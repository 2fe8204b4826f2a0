// @vitest-environment happy-dom
// In the web host, "Automatic" follows the browser's own preference, also when it changes, and
// never the program's reading of the desktop.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import type { Config } from "./types";

const host = vi.hoisted(() => ({ config: { theme: "system" } as Config, asked: [] as string[] }));
vi.mock("../bridge/internals", () => ({ caps: { transport: "http", inShell: true, framed: false } }));
vi.mock("../bridge/call", () => ({ listenFor: (event: string) => (host.asked.push(`listen ${event}`), () => {}) }));
vi.mock("../bridge/api", () => ({
  api: {
    machine: async () => null,
    getConfig: async () => host.config,
    sparks: async () => ({}),
    history: async () => [],
    theme: async () => (host.asked.push("theme"), "dark"),
    frame: () => new Promise(() => {}),
  },
}));

let light = true;
const watchers = new Set<() => void>();
vi.stubGlobal("matchMedia", (query: string) => ({
  get matches() {
    return query === "(prefers-color-scheme: light)" && light;
  },
  addEventListener: (_: string, fn: () => void) => watchers.add(fn),
  removeEventListener: (_: string, fn: () => void) => watchers.delete(fn),
}));

const { StoreProvider } = await import("./StoreProvider");
(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
const applied = () => document.documentElement.getAttribute("data-theme");
const mount = (theme: string) => {
  host.config = { theme } as Config;
  root = createRoot(document.createElement("div"));
  return act(async () => root.render(<StoreProvider>{null}</StoreProvider>));
};
beforeEach(() => {
  light = true;
  host.asked.length = 0;
});
afterEach(() => act(() => root.unmount()));

it("follows the browser's light or dark preference while the theme is Automatic", async () => {
  await mount("system");
  expect(applied()).toBe("light");
  light = false;
  act(() => watchers.forEach((fn) => fn()));
  expect(applied()).toBe("dark");
  expect(host.asked).toEqual(["listen frame", "listen config"]); // neither the theme event nor the command
});

it("keeps a theme the user chose, whatever the browser prefers", async () => {
  await mount("dark");
  expect(applied()).toBe("dark");
});
