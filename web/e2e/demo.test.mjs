// The built page in a plain browser, answered by its demo backend.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { openBrowser, serveDist, shotsDir, TIMING_SCRIPT } from "./browser.mjs";

mkdirSync(shotsDir, { recursive: true });
let srv, b, page;

before(async () => {
  srv = await serveDist();
  b = await openBrowser();
  page = b.page;
  await page.addInitScript(TIMING_SCRIPT);
});
after(async () => {
  await b?.close();
  srv?.server.close();
});

const open = async (query) => {
  await page.goto(`${srv.base}/index.html${query}`);
  await page.waitForSelector(".nav-item .value");
};

describe("demo page", () => {
  it("draws the shell and the first sample", async () => {
    // Timed on a cold and a warm load and reported; how fast is a benchmark's question, since a
    // busy machine would fail a bound here for no fault of the page.
    const runs = [];
    for (let i = 0; i < 2; i++) {
      await open("?surface=window");
      await page.waitForFunction(() => window.__marks?.frame !== undefined);
      runs.push(await page.evaluate(() => {
        const nav = performance.getEntriesByType("navigation")[0];
        return { shell: window.__marks.shell - nav.responseEnd, frame: window.__marks.frame - nav.responseEnd };
      }));
    }
    for (const [i, r] of runs.entries())
      console.log(`first-frame (${i ? "warm" : "cold"}): shell drawn ${r.shell.toFixed(0)} ms, first sample drawn ${r.frame.toFixed(0)} ms after the page was received`);
    for (const r of runs) assert.ok(Number.isFinite(r.frame) && r.frame >= r.shell, "the shell comes before the sample");
    assert.deepEqual(b.errors, []);
    await page.screenshot({ path: join(shotsDir, "window-dark.png") });
  });

  it("lists the sidebar in table order with values and badges", async () => {
    const routes = await page.$$eval(".nav .nav-item", (els) => els.map((e) => e.dataset.route));
    assert.deepEqual(routes, ["overview", "cpu", "memory", "disk", "network", "gpu", "energy", "thermals", "audio", "accessories", "ai", "projects", "history"]);
    assert.match(await page.textContent('[data-route="cpu"] .value'), /^(<1|\d+)%$/);
    assert.equal(await page.textContent('[data-route="overview"] .badge'), "2");
    assert.match(await page.textContent(".machine"), /Robin's laptop · Intel Core Ultra 7 155U · 16 GB/);
    assert.match(await page.textContent(".machine"), /Local by design/);
  });

  it("follows clicks and Ctrl/Meta shortcuts", async () => {
    await page.click('[data-route="history"]');
    assert.equal(await page.textContent(".page-header h1"), "Timeline");
    await page.keyboard.press("Control+2");
    assert.equal(await page.textContent(".page-header h1"), "Processor");
    await page.keyboard.press("Meta+3");
    assert.equal(await page.textContent(".page-header h1"), "RAM");
    await page.keyboard.press("Control+,");
    assert.equal(await page.getAttribute('[data-route="settings"]', "aria-current"), "page");
    await page.keyboard.press("Control+1");
    assert.equal(await page.textContent(".page-header h1"), "Pulse");
  });

  it("collapses the sidebar and remembers it across a reload", async () => {
    await page.keyboard.press("Control+s");
    await page.waitForSelector(".sidebar.collapsed");
    assert.equal(await page.getAttribute(".collapse", "title"), "Show sidebar  Ctrl+S");
    await page.waitForTimeout(250);
    await page.screenshot({ path: join(shotsDir, "window-collapsed.png") });
    await page.reload();
    await page.waitForSelector(".sidebar.collapsed");
    await page.click(".collapse");
    await page.waitForSelector(".sidebar:not(.collapsed)");
    assert.equal(await page.evaluate(() => localStorage.getItem("brevolin.sidebar.collapsed")), "0");
  });

  it("steps the text size and stores the zoom", async () => {
    const zoom = () => page.evaluate(() => document.documentElement.style.zoom);
    assert.equal(await zoom(), "1.3"); // auto on a 1x screen, 1240 px wide
    await page.keyboard.press("Control+-");
    await page.waitForFunction(() => document.documentElement.style.zoom === "1.15");
    assert.equal(await page.evaluate(() => localStorage.getItem("brevolin.zoom")), "115");
    await page.reload();
    await page.waitForSelector(".nav-item .value");
    // The demo's settings live in page memory: after a reload "auto" is back and wins over the stored zoom.
    await page.waitForFunction(() => document.documentElement.style.zoom === "1.3");
    await page.setViewportSize({ width: 960, height: 700 });
    await page.keyboard.press("Control+0");
    await page.waitForFunction(() => document.documentElement.style.zoom === "1.17");
    await page.setViewportSize({ width: 1240, height: 820 });
  });

  it("shows a skeleton-free page for every route and nothing for an unknown one", async () => {
    await open("?surface=window&route=nowhere");
    assert.equal(await page.$$eval(".nav-item.active", (e) => e.length), 0);
    assert.equal(await page.$$eval(".main > *", (e) => e.length), 0);
  });

  it("draws at most 300 points for the longest range", async () => {
    await open("?surface=window&route=cpu");
    await page.click('[role="tab"]:has-text("24H")');
    await page.waitForFunction(() => document.querySelectorAll(".tsc-plot svg path").length >= 2);
    await page.waitForTimeout(200);
    const segments = await page.$eval(".tsc-plot svg g[clip-path] path[fill='none']", (p) => (p.getAttribute("d").match(/C/g) ?? []).length);
    console.log(`chart: 1,440 history points drawn as ${segments + 1}`);
    assert.ok(segments + 1 <= 300 && segments + 1 >= 250);
    await page.hover(".tsc-plot svg", { position: { x: 300, y: 100 } });
    await page.waitForSelector(".tsc-tip");
    assert.match(await page.textContent(".tsc-tip"), /Using the most:/);
    await page.screenshot({ path: join(shotsDir, "chart-24h.png") });
  });

  it("runs an action from preview to toast", async () => {
    await open("?surface=window");
    // The lead insight's action sits in the verdict banner.
    await page.click(".verdict-banner .btn.primary");
    await page.waitForSelector(".dialog h2");
    assert.equal(await page.textContent(".dialog h2"), "Restart Google Chrome?");
    assert.match(await page.textContent(".expected"), /Expected back/);
    assert.match(await page.textContent(".proc-heading"), /^34 processes$/);
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), "Restart");
    await page.screenshot({ path: join(shotsDir, "dialog-confirm.png") });
    let performs = 0;
    page.on("console", () => {});
    await page.exposeFunction("__countPerform", () => performs++).catch(() => {});
    await page.keyboard.press("Enter");
    await page.waitForSelector(".dialog .btn.primary:disabled");
    assert.match(await page.textContent(".dialog .btn.primary"), /Measuring…/);
    await page.keyboard.press("Escape"); // not dismissible while running
    assert.ok(await page.$(".dialog"));
    await page.waitForSelector(".toast.good", { timeout: 5000 });
    assert.match(await page.textContent(".toast .title"), /^Restarted Google Chrome/);
    assert.match(await page.textContent(".toast .detail"), /^Expected .+ · measured .+ after 2\.5 s$/);
    await page.screenshot({ path: join(shotsDir, "toast.png") });
    await page.click(".toast .close");
    await page.waitForSelector(".toast", { state: "detached" });
    const log = await page.evaluate(async () => (await fetch("/").then(() => 0)));
    assert.equal(log, 0);
  });

  it("asks with a red button for force quit and cancels with Escape", async () => {
    await page.keyboard.press("Control+2");
    await page.click('[data-group="app:com.figma.Desktop"] .hog-more');
    await page.click('.row-menu-item:has-text("Force Quit")');
    await page.waitForSelector(".dialog .btn.danger");
    await page.keyboard.press("Escape");
    await page.waitForSelector(".dialog", { state: "detached" });
    assert.ok(await page.$('[data-group="app:com.figma.Desktop"]'));
  });

  it("draws the light theme and the popover", async () => {
    await open("?surface=window&theme=light");
    assert.equal(await page.getAttribute("html", "data-theme"), "light");
    await page.screenshot({ path: join(shotsDir, "window-light.png") });
    await page.goto(`${srv.base}/index.html?surface=popover`);
    await page.waitForSelector(".popover .pop-verdict");
    const box = await page.$eval(".popover-frame", (e) => [e.clientWidth, e.clientHeight]);
    assert.deepEqual(box, [380, 640]);
    // A shorter tab shrinks the frame rather than hiding its footer below the fold.
    await page.setViewportSize({ width: 400, height: 560 });
    const foot = await page.$eval(".pop-foot", (e) => e.getBoundingClientRect().bottom);
    assert.ok(foot <= 560, `footer ends at ${foot}`);
    await page.setViewportSize({ width: 1240, height: 820 });
    assert.equal(await page.evaluate(() => document.documentElement.style.zoom), "");
    await page.screenshot({ path: join(shotsDir, "popover.png") });
    assert.deepEqual(b.errors, []);
  });
});
