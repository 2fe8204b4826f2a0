// Several tabs against the running program (`brevolin --web`): settings changed in one reach the
// others and undo nothing there, and a program that stops and starts again is seen by every tab.
// Skipped when no built program is found (BREVOLIN_BIN, else build/default or build/asan).
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { openBrowser, shotsDir } from "./browser.mjs";
import { programPath, startProgram } from "./program.mjs";

const storedConfig = (program) => JSON.parse(readFileSync(join(program.home, ".local/share/app.brevolin.desktop/config.json"), "utf8"));

// Every size and appearance the screens must hold.
async function shoot(page, name) {
  for (const [w, h, zoom] of [[1240, 820, 1], [900, 600, 1], [1240, 820, 1.5]]) {
    await page.setViewportSize({ width: w, height: h });
    await page.evaluate((z) => (document.documentElement.style.zoom = String(z)), zoom);
    for (const theme of ["dark", "light"]) {
      await page.evaluate((t) => document.documentElement.setAttribute("data-theme", t), theme);
      await page.screenshot({ path: join(shotsDir, `${name}-${w}x${h}${zoom > 1 ? "-150" : ""}-${theme}.png`), animations: "disabled" });
    }
  }
  await page.evaluate(() => (document.documentElement.style.zoom = ""));
  await page.setViewportSize({ width: 1240, height: 820 });
}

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

    // A tab hidden meanwhile (its event stream closed) catches up when shown again.
    await other.evaluate(() => {
      Object.defineProperty(document, "hidden", { configurable: true, get: () => true });
      document.dispatchEvent(new Event("visibilitychange"));
    });
    await a.click("[aria-label='Appearance'] [role=tab]:has-text('Dark')");
    await a.waitForFunction(() => document.documentElement.dataset.theme === "dark");
    await other.evaluate(() => {
      Object.defineProperty(document, "hidden", { configurable: true, get: () => false });
      document.dispatchEvent(new Event("visibilitychange"));
    });
    await other.waitForFunction(() => document.documentElement.dataset.theme === "dark");
    await other.close();
    await popover.close();
    assert.deepEqual(b.errors, [], `page errors; program said:\n${program.output}`);
  });

  it("says in every tab that the program stopped, and comes back by itself when it runs again", async () => {
    const page = b.page;
    const popover = await b.context.newPage();
    await page.goto(program.url("?surface=window&route=cpu"));
    await popover.goto(program.url("?surface=popover"));
    await page.waitForSelector(".page-header h1:has-text('Processor')");
    await popover.waitForSelector(".pop-tile");

    await program.end("SIGKILL"); // as a crash
    for (const p of [page, popover]) {
      await p.waitForSelector(".stopped h1");
      assert.equal(await p.textContent(".stopped h1"), "Brevolin has stopped");
      assert.match(await p.textContent(".stopped"), /run brevolin in a terminal on this computer/);
      // No old figure is left on screen as if it were current.
      assert.equal(await p.$(".window-shell, .popover, .pop-tile"), null);
      assert.doesNotMatch(await p.textContent("body"), /NaN|undefined|Infinity|null/);
    }
    await page.waitForSelector(".stopped .no-key-note:has-text('Looking again in')");
    await shoot(page, "stopped");
    await shoot(popover, "stopped-popover");

    // Started again, it holds a new key; the tab it opens hands it to the tabs left from before.
    program = await startProgram(program);
    const fresh = await b.context.newPage();
    await fresh.goto(program.url("?surface=window"));
    await fresh.waitForSelector(".window-shell");
    await page.waitForSelector(".page-header h1:has-text('Processor')", { timeout: 30000 });
    await popover.waitForSelector(".pop-tile", { timeout: 90000 });
    assert.equal(await page.evaluate(() => sessionStorage.getItem("brevolin.token")), program.bridge.token);
    await page.waitForSelector('[data-route="cpu"] .value', { timeout: 90000 });
    assert.match(await page.textContent('[data-route="cpu"] .value'), /^(<1|\d+)%$/);
    await fresh.close();
    await popover.close();
    assert.deepEqual(b.errors, [], `page errors; program said:\n${program.output}`);
  });
});
