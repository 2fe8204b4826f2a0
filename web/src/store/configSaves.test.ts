import { expect, it } from "vitest";
import { edit, load, newQueue, settle } from "./configSaves";
import type { Config } from "./types";

const base = { theme: "system", textSize: "auto", fastSecs: 2, idleSecs: 5 } as Config;

it("sends one save at a time and the newest copy next", () => {
  const q = newQueue();
  load(q, base);
  const first = edit(q, { idleSecs: 6 });
  expect(first).toEqual({ config: { ...base, idleSecs: 6 }, keys: ["idleSecs"] });
  for (let v = 7; v <= 20; v++) expect(edit(q, { idleSecs: v })).toBeNull(); // a drag, step by step
  expect(q.shown?.idleSecs).toBe(20);
  // The first answer must not pull the slider back to 6.
  const next = settle(q, true, { ...base, idleSecs: 6 });
  expect(q.shown?.idleSecs).toBe(20);
  expect(next?.config.idleSecs).toBe(20);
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

it("puts back a failed save only where it is still the newest save of its key", () => {
  const q = newQueue();
  load(q, base);
  edit(q, { textSize: "150" });
  expect(settle(q, false, null)).toBeNull();
  expect(q.shown).toEqual(base);

  // Another key saved meanwhile stays, and goes out without the refused value.
  edit(q, { textSize: "150" });
  edit(q, { theme: "light" }); // waits
  const next = settle(q, false, null);
  expect(next).toEqual({ config: { ...base, theme: "light" }, keys: ["theme"] });
  expect(q.shown).toEqual(next?.config);
  settle(q, false, null); // the newest fails too: back to what is stored
  expect(q.shown).toEqual(base);

  // The same key saved meanwhile keeps its newer value.
  edit(q, { idleSecs: 6 });
  edit(q, { idleSecs: 7 }); // waits
  expect(settle(q, false, null)?.config).toEqual({ ...base, idleSecs: 7 });
  expect(q.shown?.idleSecs).toBe(7);
  expect(settle(q, true, { ...base, idleSecs: 7 })).toBeNull();
  expect(q.shown).toEqual({ ...base, idleSecs: 7 });
});

it("saves nothing before the settings are loaded", () => {
  const q = newQueue();
  expect(edit(q, { theme: "dark" })).toBeNull();
  expect(q.shown).toBeNull();
});

it("names the keys each save changed, and takes the other windows' changes it hears", () => {
  const q = newQueue();
  load(q, base);
  expect(edit(q, { theme: "light" })?.keys).toEqual(["theme"]);
  // Another window picks °F meanwhile; the program tells this one, before (or after) the answer
  // to this window's own save, which was made before the other change.
  load(q, { ...base, temperatureUnit: "f" } as Config);
  expect(q.shown).toEqual({ ...base, theme: "light", temperatureUnit: "f" });
  expect(edit(q, { textSize: "130" })).toBeNull(); // waits
  const next = settle(q, true, { ...base, theme: "light" });
  expect(q.shown).toEqual({ ...base, theme: "light", temperatureUnit: "f", textSize: "130" });
  expect(next?.keys).toEqual(["textSize"]);
  // No announcement meanwhile: the answer is the stored settings.
  settle(q, true, { ...base, theme: "light", temperatureUnit: "f", textSize: "130", idleSecs: 9 });
  expect(q.shown?.idleSecs).toBe(9);
});
