// Several tabs against the running program (`brevolin --web`): settings changed in one reach the
// others and undo nothing there.
// Skipped when no built program is found (BREVOLIN_BIN, else build/default or build/asan).
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { openBrowser, shotsDir } from "./browser.mjs";
import { programPath, startProgram } from "./program.mjs";

const storedConfig = (program) => JSON.parse(readFileSync(join(program.home, ".local/share/app.brevolin.desktop/config.json"), "utf8"));

describe("tabs of the live program", { skip: programPath ? false : "no built brevolin" }, () => {
  let program, b;

  before(async () => {
    program = await startProgram();
    // Past the first run and What's new, so every tab opens on its page.
    const seenVersion = (await program.invoke("update_state")).value.current;
    assert.equal((await program.invoke("set_config", { config: { onboarded: true, seenVersion } })).ok, true);
    await program.invoke("take_route"); // the Welcome route waiting since the fresh start
    b = await openBrowser();
  });

  after(async () => {
    await b?.close();
    await program?.stop();
  });

  it("lets two windows change different settings without undoing each other, and shows every change everywhere", async () => {
    const a = b.page;
    const other = await b.context.newPage();
    const popover = await b.context.newPage();
    await a.goto(program.url("?surface=window&route=settings"));
    await other.goto(program.url("?surface=window&route=settings"));
    await popover.goto(program.url("?surface=popover"));
    for (const p of [a, other]) await p.waitForSelector("[aria-label='Appearance'] [role=tab]");
    await popover.waitForSelector(".pop-tile", { timeout: 90000 });
    const trafficUnit = () => popover.textContent(".pop-tile:has-text('Traffic') .unit");
    assert.match(await trafficUnit(), /^[KMG]?B\/s$/);

    await a.click("[aria-label='Appearance'] [role=tab]:has-text('Light')");
    await other.click("[aria-label='Temperature'] [role=tab]:has-text('°F')");
    await other.click("[aria-label='Network speed'] [role=tab]:text-is('Mb/s')");
    // Each window shows both changes, and the popover the new unit, without being reloaded.
    for (const p of [a, other, popover]) await p.waitForFunction(() => document.documentElement.dataset.theme === "light");
    await a.waitForSelector("[aria-label='Temperature'] [role=tab][aria-selected=true]:has-text('°F')");
    await a.waitForSelector("[aria-label='Network speed'] [role=tab][aria-selected=true]:text-is('Mb/s')");
    await other.waitForSelector("[aria-label='Appearance'] [role=tab][aria-selected=true]:has-text('Light')");
    await popover.waitForFunction(() => {
      const tile = [...document.querySelectorAll(".pop-tile")].find((t) => t.querySelector(".mark")?.textContent === "Traffic");
      return /^[KMG]?b\/s$/.test(tile?.querySelector(".unit")?.textContent ?? "");
    });
    assert.match(await trafficUnit(), /^[KMG]?b\/s$/);
    const stored = storedConfig(program);
    assert.deepEqual([stored.theme, stored.temperatureUnit, stored.networkUnit], ["light", "f", "bits"]);

    await other.close();
    await popover.close();
    assert.deepEqual(b.errors, [], `page errors; program said:\n${program.output}`);
  });
});
