// The machine pages, Thermals, Timeline, the hog table and the app drawer on the demo backend,
// one browser and one page for the whole file; each page is also drawn in light and dark.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { openBrowser, serveDist, shotsDir } from "./browser.mjs";

mkdirSync(shotsDir, { recursive: true });
let srv, b, page;

before(async () => {
  srv = await serveDist();
  b = await openBrowser();
  page = b.page;
});
after(async () => {
  await b?.close();
  srv?.server.close();
});

const open = async (route, theme = "dark") => {
  await page.goto(`${srv.base}/index.html?surface=window&route=${route}&theme=${theme}`);
  await page.waitForSelector(".page-header h1");
};
const text = (sel) => page.textContent(sel);
const texts = (sel) => page.$$eval(sel, (els) => els.map((e) => e.textContent));
const selectedRange = () => page.textContent('.page-header [role="tab"][aria-selected="true"]');

const PAGES = [
  ["cpu", "Processor", /^Apple M1|· \d+ cores/], ["memory", "RAM", / installed$/], ["disk", "Storage", / root file system$/],
  ["network", "Traffic", /^Every interface except loopback$/], ["gpu", "Graphics", /./], ["energy", "Power", /^On battery$/],
  ["thermals", "Thermals", /^12 sensors · 1 fan$/], ["history", "Timeline", /^Thirty days, stored locally$/],
];

describe("pages on the demo", () => {
  it("draws every page with its charts in dark and light, the range shared by the machine pages", async () => {
    for (const theme of ["dark", "light"]) {
      for (const [route, title, subtitle] of PAGES) {
        await open(route, theme);
        assert.equal(await text(".page-header h1"), title);
        assert.match(await text(".page-header .subtitle"), subtitle);
        await page.waitForSelector(".tsc-plot svg path");
        await page.waitForTimeout(1200); // past the charts' grow-in
        // Nothing is known per app of the GPU: its chart names no app at its peak.
        if (route === "gpu") assert.match(await text(".tsc-summary"), /Peak \d+% at [^,]+$/);
        await page.screenshot({ path: join(shotsDir, `page-${route}-${theme}.png`) });
      }
    }
    assert.deepEqual(b.errors, []);
    // One range for the six machine pages and Thermals; the Timeline keeps its own period.
    await open("cpu");
    await page.click('.page-header [role="tab"]:has-text("1H")');
    for (const key of ["3", "4", "5", "6", "7", "8"]) {
      await page.keyboard.press(`Control+${key}`);
      assert.equal(await selectedRange(), "1H");
      await page.waitForSelector(".tsc-plot svg path, .gpu-none");
    }
    await page.click('[data-route="history"]');
    assert.equal(await selectedRange(), "24H");
  });

  it("filters, sorts and opens row menus and process rows in the hog table", async () => {
    await open("cpu");
    const names = () => texts(".hog-body .hog-title > span:first-child");
    assert.equal((await page.getAttribute(".hog-filter input", "placeholder")), "Filter 19 apps");
    // Plain text, never a pattern: "(" matches nothing here and is echoed as typed.
    await page.fill(".hog-filter input", "(");
    assert.equal(await text(".hog-none"), "No app matches “(”.");
    await page.fill(".hog-filter input", "  CODE ");
    // Trimmed, either case, in the name or the subtitle (the Codex session works in ~/code/site).
    const found = await names();
    assert.ok(found.includes("Claude Code · brevolin") && found.includes("Codex · site"), found.join(", "));
    assert.ok(!found.includes("Google Chrome"));
    await page.fill(".hog-filter input", "");
    await page.click('.hog-sort:has-text("RAM")');
    assert.equal(await text(".hog-sort.active"), "RAM▼");
    const desc = await page.$$eval(".hog-body", (rows) => rows.map((r) => r.dataset.group ?? r.closest("[data-group]").dataset.group));
    await page.click('.hog-sort:has-text("RAM")');
    assert.equal(await text(".hog-sort.active"), "RAM▲");
    const asc = await page.$$eval(".hog-group", (rows) => rows.map((r) => r.dataset.group));
    assert.equal(asc[asc.length - 1], desc[0]);
    // The row menu of an app, and of a session.
    await page.hover('[data-group="app:com.google.Chrome"] .hog-body');
    await page.click('[data-group="app:com.google.Chrome"] .hog-more');
    assert.deepEqual(await texts(".row-menu-item"), ["Quit Google Chrome", "Restart Google Chrome", "Force Quit…", "Show in folder"]);
    await page.keyboard.press("Escape");
    await page.waitForSelector(".row-menu", { state: "detached" });
    await page.click('[data-group="session:claude-1"] .hog-body', { button: "right" });
    assert.deepEqual(await texts(".row-menu-item"), ["Stop session", "Show in folder"]);
    await page.mouse.click(5, 400);
    await page.waitForSelector(".row-menu", { state: "detached" });
    // A system group has no actions button; one process means no visible expander.
    assert.equal(await page.$('[data-group="system"] .hog-more'), null);
    assert.equal(await page.$eval('[data-group="app:com.apple.Preview"] .hog-expand', (e) => getComputedStyle(e).visibility), "hidden");
    await page.click('[data-group="app:com.google.Chrome"] .hog-expand');
    await page.waitForSelector('[data-group="app:com.google.Chrome"] .hog-proc');
    assert.equal(await page.getAttribute('[data-group="app:com.google.Chrome"] .hog-expand', "aria-label"), "Collapse");
    // Chrome counts 34 processes: the first 30 are listed, then a line for the rest.
    assert.equal(await page.$$eval('[data-group="app:com.google.Chrome"] .hog-proc', (r) => r.length), 30);
    assert.equal(await text('[data-group="app:com.google.Chrome"] .hog-more-line'), "and 4 more");
    assert.match(await text('[data-group="app:com.google.Chrome"] .hog-proc:nth-child(2) .proc-why'), /^One tab, window or extension of Google Chrome\.$/);
    await page.hover('[data-group="app:com.google.Chrome"] .hog-proc:nth-child(1)');
    await page.click('[data-group="app:com.google.Chrome"] .hog-proc:nth-child(1) .proc-stop');
    await page.waitForSelector(".dialog h2");
    await page.keyboard.press("Escape");
    await page.waitForSelector(".dialog", { state: "detached" });
    assert.deepEqual(b.errors, []);
  });

  it("keeps the app drawer open across a route change and closes it with Escape", async () => {
    await open("memory");
    await page.click('[data-group="ai:ollama"] .hog-title');
    await page.waitForSelector('[role="dialog"][aria-label="App details"] .drawer-name');
    assert.match(await text(".drawer-name"), /^OllamaAgent$/);
    await page.waitForSelector(".drawer-day-cell");
    assert.deepEqual(await texts(".drawer-figures .stat .mark"), ["Processor", "RAM", "Power", "Storage I/O", "Traffic", "Processes"]);
    assert.match(await text(".drawer-figures .stat:nth-child(6) .sub"), /^:11434$/);
    assert.deepEqual(await texts(".drawer-day-cell .mark"), ["Processor time", "Average RAM", "Peak RAM", "Energy", "Written", "Traffic"]);
    await page.waitForSelector(".drawer-chart .tsc-plot svg path");
    await page.waitForSelector(".drawer-proc");
    assert.equal((await texts(".drawer-heading")).at(-1), "Processes · 2");
    await page.waitForTimeout(700);
    await page.screenshot({ path: join(shotsDir, "drawer.png") });
    await page.keyboard.press("Control+1");
    assert.equal(await text(".page-header h1"), "Pulse");
    assert.ok(await page.$(".drawer .drawer-name"));
    await page.keyboard.press("Escape");
    await page.waitForSelector(".drawer", { state: "detached" });
    // The app that may not be quit: no buttons, the note instead.
    await open("cpu");
    await page.click('[data-group="app:app.brevolin.desktop"] .hog-title');
    await page.waitForSelector(".drawer-note");
    assert.equal(await page.$$eval(".drawer-foot .btn.primary", (e) => e.length), 0);
    await page.click(".drawer-close");
    await page.waitForSelector(".drawer", { state: "detached" });
  });

  it("reads the demo's sensors on Thermals", async () => {
    await open("thermals");
    await page.waitForSelector(".part-tile[data-part]");
    assert.equal(await text(".thermal-title"), "Your computer is running coolNormal");
    assert.equal(await page.$$eval(".part-tile[data-part]", (e) => e.length), 7);
    assert.equal(await page.$$eval(".part-tile.empty", (e) => e.length), 1);
    assert.equal(await page.getAttribute('.part-tile[data-part="cpu-p"]', "aria-pressed"), "true");
    assert.match(await text('.part-tile[data-part="ane"] .part-value'), /^OffIdle$/);
    await page.click('.part-tile[data-part="gpu"]');
    assert.match(await text(".sensor-panel-head"), /^Graphics2 sensors/);
    await page.click(".sensor-toggle");
    assert.deepEqual(await texts(".sensor-chip"), ["Tg05", "Tg0D"]);
    assert.match(await text(".thermal-fan"), /% of max/);
  });

  it("switches the Timeline's period and hog metric", async () => {
    await open("history");
    await page.waitForSelector(".timeline-hog");
    assert.equal(await page.$$eval(".timeline-hog", (e) => e.length), 12);
    assert.deepEqual(await texts(".timeline-hog .place").then((p) => p.slice(0, 3)), ["01", "02", "03"]);
    await page.click('.section-heading [role="tab"]:has-text("MEMORY")');
    assert.ok((await texts(".timeline-hog .value")).every((v) => v.endsWith(" avg")));
    await page.click('.page-header [role="tab"]:has-text("7D")');
    await page.waitForSelector(".timeline-hog");
    assert.equal(await selectedRange(), "7D");
    await page.waitForSelector(".timeline-record, .timeline-records .empty-state");
    // The demo's record: both bars drawn alike, each filled (no other screen's style on them).
    const bars = await page.$$eval(".timeline-record:first-child .bar", (els) => els.map((e) => {
      const fill = e.firstElementChild.getBoundingClientRect();
      return [e.getBoundingClientRect().height, fill.height > 0 && fill.width > 0];
    }));
    assert.deepEqual(bars, [[bars[0][0], true], [bars[0][0], true]]);
    assert.deepEqual(b.errors, []);
  });
});
