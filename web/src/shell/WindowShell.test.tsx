// @vitest-environment happy-dom
import { act, useState, type ReactNode } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import type { Config } from "../store/types";

const events = new Map<string, (payload: unknown) => void>();
let pendingRoute: string | null = null;
// Every other call stays unanswered: the pages wait, as on a busy program.
vi.mock("../bridge/api", () => ({
  api: new Proxy(
    {
      takeRoute: async () => {
        const r = pendingRoute;
        pendingRoute = null;
        return r;
      },
    } as Record<string | symbol, unknown>,
    { get: (known, name) => known[name] ?? (() => new Promise(() => {})) },
  ),
}));
vi.mock("../bridge/internals", () => ({ caps: { inShell: true, transport: "webkit" }, internals: null }));
vi.mock("../bridge/call", () => ({
  listenFor: (event: string, handler: (payload: unknown) => void) => {
    events.set(event, handler);
    return () => events.delete(event);
  },
}));

const { WindowShell } = await import("./WindowShell");
const { StoreContext } = await import("../store/StoreProvider");
const { ActionsProvider } = await import("../actions/ActionsProvider");
const { setScreenInfo } = await import("../store/textSize");

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const saved: Partial<Config>[] = [];

// The store's part the shell uses: settings saved at once, drawn when React next renders.
function Store({ children }: { children: ReactNode }) {
  const [config, setConfig] = useState({ onboarded: true, textSize: "auto", hiddenScreens: [], seenVersion: "" } as unknown as Config);
  const saveConfig = (partial: Partial<Config>) => {
    saved.push(partial);
    setConfig((c) => ({ ...c, ...partial }));
  };
  const store = { frame: null, machine: null, config, saveConfig, reloadConfig: () => {}, spark: () => undefined, live: [] };
  return <StoreContext.Provider value={store}>{children}</StoreContext.Provider>;
}

let root: Root;
let container: HTMLElement;
beforeEach(async () => {
  saved.length = 0;
  setScreenInfo({ width: 1920, scale: 1 }); // automatic is 130 %
  container = document.createElement("div");
  root = createRoot(container);
  await act(async () => root.render(<ActionsProvider><Store><WindowShell /></Store></ActionsProvider>));
});
afterEach(() => act(() => root.unmount()));

const menu = (item: string) => () => events.get("menu")!(item);
const key = (k: string) => () => void window.dispatchEvent(new KeyboardEvent("keydown", { key: k, ctrlKey: true, cancelable: true }));

it.each([
  ["menu items", menu("zoom-out"), menu("zoom-in")],
  ["keys", key("-"), key("=")],
])("steps the text size from the last step even before the page is drawn again (%s)", (_, smaller, bigger) => {
  // Chosen quickly: the second arrives before the first's save is drawn.
  act(() => {
    smaller();
    bigger();
  });
  expect(saved).toEqual([{ textSize: "115" }, { textSize: "130" }]);
});

it("takes a route whose event it never heard when the window comes to the front", async () => {
  const current = () => container.querySelector("[aria-current='page']")?.textContent ?? "";
  expect(current()).toContain("Pulse");
  // "Preferences…" chosen in the status bar's menu while the page could not listen.
  pendingRoute = "settings";
  await act(async () => void window.dispatchEvent(new Event("focus")));
  expect(current()).toContain("Preferences");
  expect(pendingRoute).toBeNull();
});
