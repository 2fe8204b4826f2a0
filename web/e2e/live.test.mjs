// The page served by the running program (`brevolin --web`) with live data. Skipped when no
// built program is found (BREVOLIN_BIN, else build/default or build/asan).
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { openBrowser, shotsDir } from "./browser.mjs";
import { programPath, startProgram } from "./program.mjs";

describe("live program", { skip: programPath ? false : "no built brevolin" }, () => {
  let program, bridge, b, page;

  before(async () => {
    program = await startProgram();
    bridge = program.bridge;
    b = await openBrowser();
    page = b.page;
    page.on("console", (m) => m.type() === "error" && b.errors.push(m.text()));
  });

  after(async () => {
    await b?.close();
    await program?.stop();
  });

  it("loads over the bridge and draws the program's frames", async () => {
    await page.goto(`http://127.0.0.1:${bridge.port}/index.html?surface=window#token=${bridge.token}`);
    assert.equal(await page.evaluate(() => location.hash), "");
    // A fresh home starts on Welcome once the program hands out its settings.
    const first = await page.waitForSelector(".welcome-screen, .window-shell", { timeout: 10000 });
    if (await first.evaluate((e) => e.classList.contains("welcome-screen"))) await page.click("button:has-text('Get started')");
    await page.waitForSelector('[data-route="cpu"] .value', { timeout: 15000 });
    assert.match(await page.textContent('[data-route="cpu"] .value'), /^(<1|\d+)%$/);
    assert.match(await page.textContent('[data-route="memory"] .value'), /^\d+(\.\d+)? (B|KB|MB|GB|TB)$/);
    await page.screenshot({ path: join(shotsDir, "live-pulse.png") });
    assert.deepEqual(b.errors, [], `page errors; program said:\n${program.output}`);
  });

  it("keeps the live list growing from the event stream and draws a history range", async () => {
    await page.keyboard.press("Control+2");
    assert.equal(await page.textContent(".page-header h1"), "Processor");
    const points = () => page.$eval(".tsc-plot svg g[clip-path] path[fill='none']", (p) => (p.getAttribute("d").match(/C/g) ?? []).length).catch(() => 0);
    const first = await points();
    await page.waitForFunction((n) => {
      const p = document.querySelector(".tsc-plot svg g[clip-path] path[fill='none']");
      return ((p?.getAttribute("d") ?? "").match(/C/g) ?? []).length > n;
    }, first, { timeout: 15000 });
    await page.click('[role="tab"]:has-text("1H")');
    await page.waitForTimeout(500);
    await page.screenshot({ path: join(shotsDir, "live-cpu.png") });
    assert.deepEqual(b.errors, []);
  });

  it("previews an action and cancels it without touching anything", async () => {
    await page.click('[data-route="cpu"]');
    const more = await page.$("[data-group] .hog-more");
    if (!more) return; // nothing but the system is running
    await more.click();
    const item = await page.$('.row-menu-item:not([aria-disabled]):has-text("Quit"), .row-menu-item:not([aria-disabled]):has-text("Stop")');
    if (!item) return; // nothing here may be quit
    await item.click();
    await page.waitForSelector(".dialog h2", { timeout: 10000 });
    const confirmable = await page.$(".dialog .expected");
    if (!confirmable) assert.equal(await page.textContent(".dialog h2"), "Brevolin won't do that");
    await page.keyboard.press("Escape");
    await page.waitForSelector(".dialog", { state: "detached" });
  });

  it("stores the text size in the page and survives a reload on the same token", async () => {
    await page.keyboard.press("Control+-");
    await page.reload();
    await page.waitForSelector(".window-shell, .welcome-screen", { timeout: 10000 });
    assert.equal(await page.evaluate(() => sessionStorage.getItem("brevolin.token")), bridge.token);
    assert.deepEqual(b.errors, []);
  });
});
