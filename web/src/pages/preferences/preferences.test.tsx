// @vitest-environment happy-dom
// What the controls of Preferences and Welcome say: a copy of the program that cannot open at
// login or look for updates says so where the user would try, and offers no control that cannot
// act; every switch has a name of its own.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import type { Config, UpdateStatus } from "../../store/types";

const LOGIN_OFF = "Opening at login works in the installed app, not a development build.";
const UPDATES_OFF = "This build of Brevolin has no key to check updates with, so updates are off.";

vi.mock("../../bridge/api", () => ({
  api: {
    buildLimits: async () => ({ updates: UPDATES_OFF, launchAtLogin: LOGIN_OFF }),
    updateState: () => new Promise(() => {}),
    checkUpdate: () => new Promise(() => {}),
  },
}));

// What this copy cannot do, as the page learns it once it loads; a test may let it open at login.
const limits = vi.hoisted(() => ({ launchAtLogin: null as string | null }));
vi.mock("../../store/buildLimits", async (importOriginal) => {
  const real = await importOriginal<typeof import("../../store/buildLimits")>();
  const { useEffect, useState } = await import("react");
  return {
    ...real,
    useBuildLimits: () => {
      const [known, setKnown] = useState(real.NO_LIMITS);
      useEffect(() => setKnown({ updates: UPDATES_OFF, launchAtLogin: limits.launchAtLogin }), []);
      return known;
    },
  };
});

// The host the page runs in: the desktop's web view, or a browser tab of the web host.
const host = vi.hoisted(() => ({ transport: "webkit" }));
vi.mock("../../bridge/internals", async (importOriginal) => {
  const real = await importOriginal<typeof import("../../bridge/internals")>();
  return { ...real, caps: { ...real.caps, get transport() { return host.transport; } } };
});

const { ActionsProvider } = await import("../../actions/ActionsProvider");
const { AboutSection } = await import("./AboutSection");
const { PreferencesPage } = await import("./PreferencesPage");
const { WelcomePage } = await import("../WelcomePage");
const { StoreContext } = await import("../../store/StoreProvider");
const { updateStore } = await import("../../store/updateStatus");
type Store = import("../../store/StoreProvider").Store;

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const config = {
  launchAtLogin: false, notifications: true, menuBar: [], menuBarSeparate: false, menuBarStyle: "both", fastSecs: 2, idleSecs: 5,
  cpuScale: "mac", networkUnit: "bytes", temperatureUnit: "c", theme: "system", textSize: "auto", hiddenScreens: [], pulseTiles: [],
  cpuHogPercent: 80, cpuHogMinutes: 10, memoryGrowthGb: 1, diskBurstGb: 5, networkBurstGb: 2, idleDevHours: 2, staleHours: 4,
  abandonedHours: 24, onboarded: false, seenVersion: "", snoozed: {},
} as Config;
const saves: unknown[] = [];
const store = { frame: null, machine: null, config, saveConfig: (p: unknown) => saves.push(p), reloadConfig: () => {}, spark: () => undefined, live: [] } as unknown as Store;

let root: Root;
let el: HTMLElement;
const loginSwitch = () => el.querySelector<HTMLButtonElement>('[role="switch"][aria-label="Open Brevolin when you log in"]')!;
const mount = (node: React.ReactNode) =>
  act(async () => root.render(<StoreContext.Provider value={store}><ActionsProvider>{node}</ActionsProvider></StoreContext.Provider>));

beforeEach(() => {
  host.transport = "webkit";
  limits.launchAtLogin = LOGIN_OFF;
  saves.length = 0;
  el = document.createElement("div");
  root = createRoot(el);
});
afterEach(() => act(() => root.unmount()));

it.each([["Preferences", <PreferencesPage go={() => {}} range="5m" setRange={() => {}} />], ["Welcome", <WelcomePage go={() => {}} />]])(
  "%s shows the login switch off with the reason beside it",
  async (_, page) => {
    await mount(page);
    expect(loginSwitch().disabled).toBe(true);
    expect(el.textContent).toContain(LOGIN_OFF);
    act(() => loginSwitch().click());
    expect(saves).toEqual([]);
  },
);

it("offers no update check in a build that cannot update, and says why in the row", async () => {
  await mount(<AboutSection save={() => {}} />);
  act(() => updateStore.set({ current: "1.1.0", available: null, notes: null, checkedAt: null, error: null } satisfies UpdateStatus));
  const check = [...el.querySelectorAll("button")].find((b) => b.textContent === "Check for updates")!;
  expect(check.disabled).toBe(true);
  expect(el.querySelector(".pref-hint")?.textContent).toBe(UPDATES_OFF);
});

it("names every switch for what it shows and where, so no two read alike", async () => {
  await mount(<PreferencesPage go={() => {}} range="5m" setRange={() => {}} />);
  const names = [...el.querySelectorAll('[role="switch"]')].map((e) => e.getAttribute("aria-label"));
  expect(names.filter((n, i) => names.indexOf(n) !== i)).toEqual([]);
  expect(names).toEqual(expect.arrayContaining(["RAM in the status bar", "RAM tile on Pulse", "RAM in the sidebar"]));
});

it("promises no update check in a build that cannot update, in a sentence of its own", async () => {
  await mount(<PreferencesPage go={() => {}} range="5m" setRange={() => {}} />);
  expect(el.textContent).not.toContain("update check");
  expect(el.textContent).toContain("which is where API keys live. It makes no network request of its own: this build does not check for updates.");
});

it.each([
  ["webkit", "It starts in the status bar, without a window.", "Pick the readings"],
  ["http", "It starts the copy with its own windows, in the status bar and without a window — not this tab.", "These are for the copy with its own windows: this tab has no status bar. Pick the readings"],
])("on the %s transport, opening at login and the status bar say which copy they are for", async (transport, login, statusBar) => {
  host.transport = transport;
  limits.launchAtLogin = null;
  await mount(<PreferencesPage go={() => {}} range="5m" setRange={() => {}} />);
  const hints = [...el.querySelectorAll(".pref-hint")].map((e) => e.textContent ?? "");
  expect(hints.find((h) => h.startsWith("It starts"))).toContain(login);
  expect(el.textContent).toContain(statusBar);
});

it.each([["Preferences", <PreferencesPage go={() => {}} range="5m" setRange={() => {}} />], ["Welcome", <WelcomePage go={() => {}} />]])(
  "%s in a browser tab says where the verdict and the notices are, and promises no status bar",
  async (page, node) => {
    host.transport = "http";
    await mount(node);
    const text = el.textContent ?? "";
    expect(text).toContain("Notices appear where your desktop runs a notification service; in this tab, whatever needs attention heads the Pulse page.");
    if (page === "Welcome") {
      expect(text).toContain("In this browser tab the verdict heads the Pulse page");
      expect(text).not.toContain("status bar");
    }
  },
);

it("Welcome on the desktop points at the status bar, and names no app of another OS", async () => {
  await mount(<WelcomePage go={() => {}} />);
  expect(el.textContent).toContain("The dot-grid in your status bar gives you the verdict at a glance");
  expect(el.textContent).not.toContain("Terminal");
  expect(el.textContent).not.toContain("notification service");
});
