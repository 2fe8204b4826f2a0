// @vitest-environment happy-dom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import type { UpdateStatus } from "../../store/types";

type Pending = { resolve: (v: unknown) => void; reject: (e: Error) => void };
const calls: Record<string, Pending[]> = { check_update: [], install_update: [], update_state: [] };
const links: string[] = [];
let linkFailure: string | null = null;
const pending = (name: string) => new Promise((resolve, reject) => calls[name].push({ resolve, reject }));

vi.mock("../../bridge/api", () => ({
  api: {
    updateState: () => pending("update_state"),
    buildLimits: async () => ({ updates: null, launchAtLogin: null }),
    checkUpdate: () => pending("check_update"),
    installUpdate: () => pending("install_update"),
    openLink: async (url: string) => {
      links.push(url);
      if (linkFailure) throw new Error(linkFailure);
      return null;
    },
  },
}));
// The desktop window: links go to the program, which opens them.
vi.mock("../../bridge/internals", () => ({ caps: { transport: "webkit" } }));

const { AboutSection } = await import("./AboutSection");
const { ActionsProvider } = await import("../../actions/ActionsProvider");
const { updateStore } = await import("../../store/updateStatus");

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const status = (over: Partial<UpdateStatus> = {}): UpdateStatus => ({
  current: "1.1.0", available: null, notes: null, checkedAt: null, error: null, ...over,
});

let root: Root;
let el: HTMLElement;
const saves: unknown[] = [];
const text = () => el.textContent ?? "";
const button = (label: string) => [...el.querySelectorAll("button")].find((b) => b.textContent === label) ?? null;
const click = (label: string) => act(() => button(label)!.click());

beforeEach(async () => {
  Object.values(calls).forEach((c) => (c.length = 0));
  links.length = 0;
  linkFailure = null;
  saves.length = 0;
  el = document.createElement("div");
  root = createRoot(el);
  await act(async () => root.render(<ActionsProvider><AboutSection save={(p) => saves.push(p)} /></ActionsProvider>));
});
afterEach(() => act(() => root.unmount()));

it("checks for updates with one busy state, and keeps the status when the check fails", async () => {
  act(() => updateStore.set(status({ checkedAt: Date.now() - 1000 })));
  expect(text()).toContain("Brevolin 1.1.0");
  expect(text()).toContain("Up to date · checked just now");
  click("What's new");
  expect(saves).toEqual([{ seenVersion: "" }]);

  click("Check for updates");
  expect(button("Checking…")?.disabled).toBe(true);
  await act(async () => calls.check_update[0].reject(new Error("offline")));
  expect(button("Check for updates")?.disabled).toBe(false);
  expect(text()).toContain("Up to date · checked just now");

  click("Check for updates");
  await act(async () => calls.check_update[1].resolve(status({ available: "1.2.0", notes: "Quieter fans." })));
  expect(text()).toContain("Version 1.2.0 is ready to install. Brevolin relaunches into it.");
  expect(text()).toContain("Quieter fans.");
  expect(button("Check for updates")).toBeNull();
});

it("installs, and after a failed install shows the status read again", async () => {
  act(() => updateStore.set(status({ available: "1.2.0", notes: "Quieter fans." })));
  click("Install 1.2.0");
  expect(button("Installing…")?.disabled).toBe(true);
  await act(async () => calls.install_update[0].reject(new Error("The download was damaged")));
  expect(calls.update_state.length).toBeGreaterThan(0);
  await act(async () => calls.update_state.at(-1)!.resolve(status({ available: "1.2.0", error: "The download was damaged" })));
  expect(text()).toContain("The download was damaged");
  expect(button("Install 1.2.0")?.disabled).toBe(false);
});

it("offers What's new only for a version that has entries, and writes to support", async () => {
  act(() => updateStore.set(status({ current: "1.2.0" })));
  expect(text()).toContain("Checks brevolin.app for new versions twice a day");
  expect(button("What's new")).toBeNull();
  click("Email support");
  click("brevolin.app");
  expect(links).toEqual(["mailto:support@brevolin.app?subject=Brevolin%201.2.0", "https://brevolin.app"]);
});

it("says so when no mail app opened the support address", async () => {
  act(() => updateStore.set(status()));
  linkFailure = "No email app on this computer opened the link.";
  await act(async () => click("Email support"));
  expect(el.querySelector(".toast")?.textContent).toBe("That didn't workNo email app on this computer opened the link.");
});
