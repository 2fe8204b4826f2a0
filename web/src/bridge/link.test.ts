// @vitest-environment happy-dom
import { afterAll, beforeAll, expect, it, vi } from "vitest";
import { accessState, startAccess } from "./access";
import { httpListen } from "./http";
import { linkState, onStreamOpen, retryDelay } from "./link";

// The program as the page's event stream meets it: running (the stream opens and stays open until
// it is cut), not running (connections refused), or running again with another key.
let program: "running" | "stopped" | "restarted" = "running";
let cut: (() => void) | null = null;
const tries: number[] = [];

function eventStream(): Response {
  const body = new ReadableStream<Uint8Array>({
    start(c) {
      c.enqueue(new TextEncoder().encode(": connected\n\n"));
      cut = () => c.close();
    },
  });
  return new Response(body, { status: 200, headers: { "Content-Type": "text/event-stream" } });
}

beforeAll(() => {
  vi.useFakeTimers();
  vi.stubGlobal("fetch", async (url: string) => {
    if (!String(url).startsWith("/api/events")) throw new TypeError("unexpected");
    tries.push(Date.now());
    if (program === "stopped") throw new TypeError("Failed to fetch");
    if (program === "restarted") return new Response("Unauthorized\n", { status: 401 });
    return eventStream();
  });
  startAccess("key-1", async () => true);
});
afterAll(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const gaps = () => tries.slice(1).map((t, i) => t - tries[i]);

it("pauses longer after each failure, up to 15 s", () => {
  expect([1, 2, 3, 4, 5, 6, 9].map(retryDelay)).toEqual([1000, 2000, 4000, 8000, 15000, 15000, 15000]);
});

it("says at once that the program stopped, tries again with a growing pause, and comes back", async () => {
  let opened = 0;
  onStreamOpen(() => opened++);
  const stop = httpListen("frame", () => {});
  await vi.advanceTimersByTimeAsync(0);
  expect(linkState()).toBe("up");
  expect(opened).toBe(1);

  // The program quits: its stream ends and the next connection is refused.
  await vi.advanceTimersByTimeAsync(5000);
  program = "stopped";
  tries.length = 0;
  cut!();
  await vi.advanceTimersByTimeAsync(0);
  expect(linkState()).toBe("down");
  // The page that listened gives way to the stopped screen; the stream still looks.
  stop();
  await vi.advanceTimersByTimeAsync(60_000);
  expect(gaps()).toEqual([1000, 2000, 4000, 8000, 15000, 15000, 15000]);

  program = "running";
  await vi.advanceTimersByTimeAsync(15_000);
  expect(linkState()).toBe("up");
  expect(opened).toBe(2);
  // The interface is back and listens. A host that closes each stream as it opens it is asked
  // again after a pause, not at once.
  httpListen("frame", () => {});
  await vi.advanceTimersByTimeAsync(5000);
  tries.length = 0;
  cut!();
  await vi.advanceTimersByTimeAsync(10);
  expect(tries.length).toBe(1);
  cut!();
  await vi.advanceTimersByTimeAsync(10);
  expect(tries.length).toBe(1);
  await vi.advanceTimersByTimeAsync(1000);
  expect(tries.length).toBe(2);
  await vi.advanceTimersByTimeAsync(5000);

  // Started again, the program no longer knows this page's key: the page stops asking it.
  await vi.advanceTimersByTimeAsync(5000);
  program = "restarted";
  tries.length = 0;
  cut!();
  await vi.advanceTimersByTimeAsync(60_000);
  expect(linkState()).toBe("up");
  expect(accessState()).toBe("ended");
  expect(tries.length).toBe(1);
});
