// @vitest-environment happy-dom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import type { Config } from "../store/types";

let current: Promise<unknown> = Promise.resolve({ current: "1.1.0" });
vi.mock("../bridge/api", () => ({ api: { updateState: () => current, openLink: async () => null } }));

const { WhatsNew } = await import("./WhatsNew");
const { ActionsProvider } = await import("../actions/ActionsProvider");

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const config = (over: Partial<Config>) => ({ onboarded: true, seenVersion: "1.0.9", ...over }) as Config;
let root: Root;
let el: HTMLElement;
const save = vi.fn();
const go = vi.fn();
const dialog = () => el.querySelector(".whatsnew:not(.leaving)");
const mount = (c: Config) => act(async () => root.render(<ActionsProvider><WhatsNew config={c} save={save} go={go} /></ActionsProvider>));
const press = (key: string) => act(() => void document.activeElement!.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true })));

beforeEach(() => {
  vi.clearAllMocks();
  current = Promise.resolve({ current: "1.1.0", available: null, notes: null, checkedAt: null, error: null });
  history.replaceState(null, "", "/index.html?surface=window");
  el = document.createElement("div");
  document.body.append(el);
  root = createRoot(el);
});
afterEach(() => {
  act(() => root.unmount());
  el.remove();
});

it("opens once for a newer version, and Enter on a focused link only dismisses", async () => {
  await mount(config({}));
  expect(dialog()?.textContent).toContain("Updated to 1.1.0");
  expect(document.activeElement?.textContent).toBe("Continue");
  const link = el.querySelector<HTMLAnchorElement>(".whatsnew-link")!;
  link.focus();
  const followed = vi.fn();
  link.addEventListener("click", followed);
  press("Enter");
  expect(dialog()).toBeNull();
  expect(followed).not.toHaveBeenCalled();
  expect(save.mock.calls).toEqual([[{ seenVersion: "1.1.0" }]]);
  expect(go).not.toHaveBeenCalled();
  // Saved: the store's copy now says 1.1.0, and nothing shows; emptied again, it comes back.
  await mount(config({ seenVersion: "1.1.0" }));
  expect(dialog()).toBeNull();
  await mount(config({ seenVersion: "" }));
  expect(dialog()).not.toBeNull();
  // Asked for again, or with no version seen before: nothing was updated.
  expect(dialog()?.textContent).toContain("This is Brevolin 1.1.0.");
  expect(dialog()?.textContent).not.toContain("Updated to");
  act(() => el.querySelectorAll<HTMLAnchorElement>(".whatsnew-link")[1].click());
  expect(save).toHaveBeenLastCalledWith({ seenVersion: "1.1.0" });
  expect(go.mock.calls).toEqual([["thermals"]]);
});

it("stays shut before the first run ends, on a failed version read and within a seen version", async () => {
  await mount(config({ onboarded: false, seenVersion: "" }));
  expect(dialog()).toBeNull();
  await mount(config({ seenVersion: "1.1.0" }));
  expect(dialog()).toBeNull();
  act(() => root.unmount());
  root = createRoot(el);
  current = Promise.reject(new Error("no"));
  await mount(config({ seenVersion: "" }));
  expect(dialog()).toBeNull();
});

it("shows the 1.1 entries with ?whatsnew, whatever the settings say", async () => {
  history.replaceState(null, "", "/index.html?surface=window&whatsnew");
  current = Promise.resolve({ current: "1.2.0", available: null, notes: null, checkedAt: null, error: null });
  await mount(config({ onboarded: false, seenVersion: "1.2.0" }));
  expect(dialog()?.querySelectorAll("li").length).toBe(3);
  press("Escape");
  expect(dialog()).toBeNull();
  expect(save.mock.calls).toEqual([[{ seenVersion: "1.2.0" }]]);
});
