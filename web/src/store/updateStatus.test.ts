import { expect, it, vi } from "vitest";
import { createUpdateStore } from "./updateStatus";
import type { UpdateStatus } from "./types";

const status = (over: Partial<UpdateStatus> = {}): UpdateStatus => ({
  current: "1.1.0", available: null, notes: null, checkedAt: null, error: null, ...over,
});

function harness(read: () => Promise<unknown>) {
  let push: ((p: unknown) => void) | null = null;
  const stop = vi.fn();
  const store = createUpdateStore({ read, follow: (h) => ((push = h), stop) });
  const changes = vi.fn();
  store.subscribe(changes);
  return { store, changes, push: (p: unknown) => push?.(p) };
}

it("asks once, on first use, and keeps the answer", async () => {
  const read = vi.fn(async () => status({ available: "1.2.0" }));
  const { store, changes } = harness(read);
  expect(read).not.toHaveBeenCalled();
  store.start();
  store.start();
  await vi.waitFor(() => expect(store.get()?.available).toBe("1.2.0"));
  expect(read).toHaveBeenCalledTimes(1);
  expect(changes).toHaveBeenCalledTimes(1);
});

it("follows the event, and a late first answer does not undo a newer status", async () => {
  let answer!: (v: unknown) => void;
  const { store, push } = harness(() => new Promise((r) => (answer = r)));
  store.start();
  push(status({ available: "1.3.0" }));
  answer(status());
  await Promise.resolve();
  await Promise.resolve();
  expect(store.get()?.available).toBe("1.3.0");
  push({ nonsense: true });
  expect(store.get()?.available).toBe("1.3.0");
});

it("stays empty on a failed read, keeps its text, and a later status clears it", async () => {
  const read = vi.fn().mockRejectedValueOnce(new Error("Command update_state not found")).mockResolvedValueOnce(status({ checkedAt: 5 }));
  const { store } = harness(read);
  store.start();
  await vi.waitFor(() => expect(store.error()).toBe("Command update_state not found"));
  expect(store.get()).toBeNull();
  expect(await store.reload()).toEqual(status({ checkedAt: 5 }));
  expect(store.error()).toBeNull();
});

it("takes what the About card writes, and refuses what is not a status", () => {
  const { store, changes } = harness(() => new Promise(() => {}));
  store.set(status({ available: "", error: "" }));
  expect(store.get()).toEqual(status());
  store.set({ current: 3 } as unknown as UpdateStatus);
  expect(store.get()).toEqual(status());
  expect(changes).toHaveBeenCalledTimes(1);
});
