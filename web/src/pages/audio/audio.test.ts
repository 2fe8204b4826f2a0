import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AudioApp, AudioDevice } from "../../store/types";
import { deviceLine, listenersVerb, microphoneCell, playersText, rateText } from "./audioText";
import { keyedThrottle } from "./throttle";

const app = (name: string) => ({ name }) as AudioApp;

describe("audio texts", () => {
  it.each([[44100, "44.1 kHz"], [48000, "48 kHz"], [0, ""], [16000, "16 kHz"]])("rate %d", (hz, want) => {
    expect(rateText(hz)).toBe(want);
  });
  it("names the first two players and counts the rest", () => {
    expect(playersText([])).toBe("nothing playing");
    expect(playersText([app("A")])).toBe("A playing");
    expect(playersText([app("A"), app("B"), app("C")])).toBe("A, B +1 playing");
    expect(listenersVerb(1)).toBe("is");
    expect(listenersVerb(2)).toBe("are");
  });
  it("describes a device line", () => {
    expect(deviceLine("bluetooth", 44100, true)).toBe("Bluetooth · 44.1 kHz · busy");
    expect(deviceLine("aggregate", 0, false)).toBe("Combined");
    expect(deviceLine("something", 0, false)).toBe("Other");
  });
});

describe("microphone cell", () => {
  const mic = { name: "Built-in mic" } as AudioDevice;
  it.each([
    ["an app listening", [app("Zoom")], mic, false, { value: "Live", sub: "Zoom is listening" }],
    ["a quiet microphone", [], mic, false, { value: "Idle", sub: "Built-in mic" }],
    ["no input device", [], null, false, { value: "None", sub: "no microphone" }],
    ["no sound server", [], null, true, { value: "None", sub: "no sound server" }],
  ])("with %s", (_, listeners, input, noServer, want) => {
    expect(microphoneCell(listeners, input, noServer)).toEqual(want);
  });
});

describe("keyed throttle", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("sends at most every 60 ms per control and always the last value", () => {
    const sent: string[] = [];
    const t = keyedThrottle<number>((k, v) => sent.push(`${k}=${v}`), 60, () => Date.now());
    for (let v = 40; v <= 80; v += 5) {
      t.push("a", v);
      vi.advanceTimersByTime(10);
    }
    vi.advanceTimersByTime(100);
    expect(sent[0]).toBe("a=40");
    expect(sent.at(-1)).toBe("a=80");
    expect(sent.length).toBeLessThanOrEqual(3);
  });

  // The gap is the page's own: the wall clock set back two hours between two changes does not
  // hold the second one back for two hours.
  it("sends the next change once the gap has passed, whatever the wall clock did", () => {
    const sent: string[] = [];
    const t = keyedThrottle<number>((k, v) => sent.push(`${k}=${v}`));
    t.push("a", 1);
    vi.advanceTimersByTime(100);
    vi.setSystemTime(Date.now() - 7_200_000);
    t.push("a", 2);
    vi.advanceTimersByTime(100);
    expect(sent).toEqual(["a=1", "a=2"]);
  });

  it("keeps another control's waiting value", () => {
    const sent: string[] = [];
    const t = keyedThrottle<number>((k, v) => sent.push(`${k}=${v}`), 60, () => Date.now());
    t.push("a", 1);
    t.push("a", 2);
    t.push("b", 9);
    t.push("b", 10);
    vi.advanceTimersByTime(70);
    expect(sent.sort()).toEqual(["a=1", "a=2", "b=10", "b=9"].sort());
  });
});
