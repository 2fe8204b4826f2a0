// @vitest-environment happy-dom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { api } from "../../bridge/api";
import { StoreContext, type Store } from "../../store/StoreProvider";
import type { AudioDevice, AudioReport } from "../../store/types";
import { AudioPage } from "./AudioPage";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const speakers: AudioDevice = {
  id: 1, name: "Speakers", transport: "virtual", isDefault: false, volume: 0.5, muted: false,
  canSetVolume: true, canMute: true, sampleRate: 48000, inUse: false,
};
const report: AudioReport = { outputs: [speakers], inputs: [], apps: [], mixer: "ready" };

let root: Root;
let host: HTMLDivElement;
const setDevice = vi.spyOn(api, "setAudioDevice");

beforeEach(async () => {
  vi.useFakeTimers();
  vi.spyOn(api, "audio").mockImplementation(() => Promise.resolve(report));
  setDevice.mockReset();
  setDevice.mockImplementation(() => Promise.resolve(null));
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
  await act(async () => {
    root.render(<StoreContext.Provider value={{ frame: null } as unknown as Store}><AudioPage /></StoreContext.Provider>);
  });
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
  vi.useRealTimers();
});

const row = () => host.querySelector(".audio-row")!;
const press = (key: string) => act(() => {
  row().querySelector('[role="slider"]')!.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true }));
});
const click = (el: Element) => act(() => { el.dispatchEvent(new MouseEvent("click", { bubbles: true })); });

it("keeps each device control's last change: a mute, a switch and a volume within 60 ms all arrive", () => {
  press("ArrowRight");  // sent at once
  click(row().querySelector('button[aria-label="Mute"]')!);
  click(row().querySelector(".switch-to")!);
  press("ArrowRight");
  press("ArrowRight");
  act(() => { vi.advanceTimersByTime(100); });
  const sent = setDevice.mock.calls.map(([, , change]) => change);
  expect(sent).toContainEqual({ muted: true });
  expect(sent).toContainEqual({ default: true });
  expect(sent.at(-1)).toEqual({ volume: expect.closeTo(0.56, 5) });
  expect(sent.filter((c) => c.volume !== undefined)).toHaveLength(2);
});

// A changed volume is shown as set until the report catches up; timed on the page's own clock, so
// the wall clock set back meanwhile does not keep the old setting on screen for hours.
it("shows the report's volume again once the hold is over, also after the wall clock was set back", () => {
  const slider = () => row().querySelector('[role="slider"]')!.getAttribute("aria-valuenow");
  expect(slider()).toBe("50");
  press("ArrowRight");
  expect(slider()).not.toBe("50");
  vi.setSystemTime(Date.now() - 7_200_000);
  act(() => { vi.advanceTimersByTime(3000); });
  expect(slider()).toBe("50");
});

it.each([
  ["no sound server", { outputs: [], inputs: [], apps: [], mixer: "unsupported" }, ["Loudness by app"], ["No app has sound open"]],
  ["a sound server without devices", { outputs: [], inputs: [], apps: [], mixer: "ready" },
    ["Loudness by app0", "Speakers & headphones0", "Microphones0", "No app has sound open", "No speakers or headphones", "No microphones"], []],
  // The server had a sink but refused Brevolin: nothing was read, so nothing is said missing.
  ["a sound server that refused Brevolin", { outputs: [], inputs: [], apps: [], mixer: "denied" },
    ["Speakers & headphones", "Brevolin could not read the sound server: it refused the connection.", "sound server refused Brevolin"],
    ["no output device", "No speakers or headphones", "No microphones", "No app has sound open", "None"]],
])("with %s, lists what it knows and no empty box", async (_, answer, seen, unseen) => {
  vi.mocked(api.audio).mockImplementation(() => Promise.resolve(answer as AudioReport));
  act(() => root.unmount());
  root = createRoot(host);
  await act(async () => {
    root.render(<StoreContext.Provider value={{ frame: null } as unknown as Store}><AudioPage /></StoreContext.Provider>);
  });
  const headings = [...host.querySelectorAll(".section-heading")].map((h) => h.textContent);
  const text = host.textContent ?? "";
  for (const t of seen) expect(headings.includes(t) || text.includes(t)).toBe(true);
  for (const t of unseen) expect(text).not.toContain(t);
  if (answer.mixer === "unsupported") expect(headings).toEqual(["Loudness by app"]);
  for (const card of host.querySelectorAll(".audio-list")) expect(card.textContent).not.toBe("");
});
