// @vitest-environment happy-dom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { StoreContext, type Store } from "./StoreProvider";
import { useRefetchOnFrame } from "./useRefetchOnFrame";
import type { Frame } from "./types";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let seen: (string | null)[];
let pending: ((v: string) => void)[];
const fetch = vi.fn(() => new Promise<string>((r) => pending.push(r)));

function Probe({ dep }: { dep: string }) {
  seen.push(useRefetchOnFrame(fetch, 2000, [dep]));
  return null;
}

const store = (t: number) => ({ frame: { t } as Frame }) as Store;

async function draw(t: number, dep = "a") {
  await act(async () => {
    root.render(
      <StoreContext.Provider value={store(t)}>
        <Probe dep={dep} />
      </StoreContext.Provider>,
    );
  });
}

const last = () => seen[seen.length - 1];

// The page's clock (performance.now) and the wall clock both move forward by `advanceTo`; the wall
// clock alone can be set back.
let clock = 0;
function advanceTo(t: number) {
  vi.advanceTimersByTime(t - clock);
  clock = t;
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date", "performance"] });
  vi.setSystemTime(10_000);
  clock = 10_000;
  seen = [];
  pending = [];
  fetch.mockClear();
  root = createRoot(document.createElement("div"));
});
afterEach(() => {
  act(() => root.unmount());
  vi.useRealTimers();
});

it("lets a slow answer land when frames arrive before it", async () => {
  await draw(1);
  advanceTo(11_000);
  await draw(2); // too soon for a new request
  expect(fetch).toHaveBeenCalledTimes(1);
  await act(async () => pending[0]("first"));
  expect(last()).toBe("first");
});

it("drops an answer once a newer request has started", async () => {
  await draw(1);
  advanceTo(13_000);
  await draw(2);
  expect(fetch).toHaveBeenCalledTimes(2);
  await act(async () => pending[1]("second"));
  await act(async () => pending[0]("first"));
  expect(last()).toBe("second");
});

// The interval is the page's own: with the wall clock set back two hours between two frames, the
// next request still goes out once the interval has passed, and its answer is shown.
it("asks again after the interval when the wall clock was set back meanwhile", async () => {
  await draw(1);
  await act(async () => pending[0]("before"));
  advanceTo(12_500);
  vi.setSystemTime(Date.now() - 7_200_000);
  await draw(2);
  expect(fetch).toHaveBeenCalledTimes(2);
  await act(async () => pending[1]("after"));
  expect(last()).toBe("after");
  advanceTo(13_000); // too soon after that request, whatever the wall clock says
  vi.setSystemTime(Date.now() - 7_200_000);
  await draw(3);
  expect(fetch).toHaveBeenCalledTimes(2);
  advanceTo(15_000);
  await draw(4);
  expect(fetch).toHaveBeenCalledTimes(3);
});

it("starts over when the dependencies change", async () => {
  await draw(1, "a");
  await act(async () => pending[0]("a"));
  advanceTo(10_500);
  await draw(1, "b");
  expect(fetch).toHaveBeenCalledTimes(2);
  expect(last()).toBeNull();
  await act(async () => pending[1]("b"));
  expect(last()).toBe("b");
});

// A report asked again every few seconds mostly answers what it answered before: the page is not
// drawn again for an equal answer, and keeps the object it has.
it("keeps the shown answer when a new one equals it", async () => {
  const ask = vi.fn(() => new Promise<{ on: boolean[] }>((r) => answers.push(r)));
  const answers: ((v: { on: boolean[] }) => void)[] = [];
  const got: ({ on: boolean[] } | null)[] = [];
  function Report() {
    got.push(useRefetchOnFrame(ask, 2000));
    return null;
  }
  const at = async (t: number) => {
    advanceTo(10_000 + t * 3000);
    await act(async () => {
      root.render(
        <StoreContext.Provider value={store(t)}>
          <Report />
        </StoreContext.Provider>,
      );
    });
  };
  await at(1);
  const first = { on: [true] };
  await act(async () => answers[0](first));
  await at(2);
  const drawn = got.length;
  await act(async () => answers[1]({ on: [true] }));
  expect(got.length).toBe(drawn);
  expect(got.at(-1)).toBe(first);
  await at(3);
  await act(async () => answers[2]({ on: [false] }));
  expect(got.at(-1)).toEqual({ on: [false] });
});
