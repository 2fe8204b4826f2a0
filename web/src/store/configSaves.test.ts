import { expect, it } from "vitest";
import { edit, load, newQueue, settle } from "./configSaves";
import type { Config } from "./types";

const base = { theme: "system", textSize: "auto", fastSecs: 2, idleSecs: 5 } as Config;

it("sends one save at a time and the newest copy next", () => {
  const q = newQueue();
  load(q, base);
  const first = edit(q, { idleSecs: 6 });
  expect(first?.idleSecs).toBe(6);
  for (let v = 7; v <= 20; v++) expect(edit(q, { idleSecs: v })).toBeNull(); // a drag, step by step
  expect(q.shown?.idleSecs).toBe(20);
  // The first answer must not pull the slider back to 6.
  const next = settle(q, true, { ...base, idleSecs: 6 });
  expect(q.shown?.idleSecs).toBe(20);
  expect(next?.idleSecs).toBe(20);
  expect(settle(q, true, { ...base, idleSecs: 20 })).toBeNull();
  expect(q.shown).toEqual({ ...base, idleSecs: 20 });
});

it("takes the native side's normalised answer", () => {
  const q = newQueue();
  load(q, base);
  edit(q, { idleSecs: 1 });
  settle(q, true, { ...base, idleSecs: 2 });
  expect(q.shown?.idleSecs).toBe(2);
});

it("puts back only the newest failed save", () => {
  const q = newQueue();
  load(q, base);
  edit(q, { textSize: "150" });
  expect(settle(q, false, null)).toBeNull();
  expect(q.shown).toEqual(base);

  edit(q, { textSize: "150" });
  edit(q, { theme: "light" }); // waits
  const next = settle(q, false, null);
  expect(next).toEqual({ ...base, textSize: "150", theme: "light" });
  expect(q.shown).toEqual(next);
  settle(q, false, null); // the newest fails too: back to what is stored
  expect(q.shown).toEqual(base);
});

it("saves nothing before the settings are loaded", () => {
  const q = newQueue();
  expect(edit(q, { theme: "dark" })).toBeNull();
  expect(q.shown).toBeNull();
});
