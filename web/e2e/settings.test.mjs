// Preferences, What's new, Servers & ports and Accessories on the demo backend, in both themes.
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

const open = async (query, ready) => {
  await page.goto(`${srv.base}/index.html?surface=window${query}`);
  await page.waitForSelector(ready);
};
const readingOrder = () => page.$$eval(".pref-section[aria-label='Status bar'] .choice", (els) => els.map((e) => `${e.dataset.key}${e.classList.contains("off") ? "" : "*"}`));
const shoot = async (name) => {
  const was = await page.getAttribute("html", "data-theme");
  for (const theme of ["dark", "light"]) {
    await page.evaluate((t) => document.documentElement.setAttribute("data-theme", t), theme);
    await page.screenshot({ path: join(shotsDir, `${name}-${theme}.png`) });
  }
  await page.evaluate((t) => (t ? document.documentElement.setAttribute("data-theme", t) : document.documentElement.removeAttribute("data-theme")), was);
};

describe("pages on the demo", () => {
  it("previews and orders the menu-bar readings", async () => {
    await open("&route=settings", ".menubar-preview");
    const preview = () => page.textContent(".menubar-preview .num");
    assert.match(await preview(), /^CPU \d+% {2}RAM \d+%$/);
    await page.click("[role=switch][aria-label='CPU in the status bar']");
    await page.click("[role=switch][aria-label='RAM in the status bar']");
    assert.equal(await preview(), "—");
    await page.click("[role=switch][aria-label='Fan speed in the status bar']");
    await page.click("[role=switch][aria-label='CPU in the status bar']");
    assert.deepEqual((await readingOrder()).slice(0, 3), ["fan*", "cpu*", "memory"]);
    assert.match(await page.textContent(".choice[data-key='fan'] .choice-detail"), /^\d+ rpm$/); // no thousands separator
    assert.match(await preview(), /^\d+ rpm {2}CPU \d+%$/);
    await page.click(".choice[data-key='cpu'] [aria-label='Move left']");
    assert.deepEqual((await readingOrder()).slice(0, 2), ["cpu*", "fan*"]);
    assert.match(await preview(), /^CPU \d+% {2}\d+ rpm$/);
    await page.click(".choice[data-key='fan'] [aria-label='Move right']");
    assert.deepEqual((await readingOrder()).slice(0, 2), ["cpu*", "fan*"]);
    // A hidden screen leaves the sidebar; Preferences itself can't be hidden.
    await page.click(".screen[data-route='cpu'] [role=switch]");
    assert.equal(await page.$(".nav [data-route='cpu']"), null);
    assert.equal(await page.$$eval(".screen", (els) => els.some((e) => e.dataset.route === "overview")), false);
    // The second slider of a row starts above the first.
    assert.equal(await page.getAttribute("[aria-label='An AI session is forgotten: hours until forgotten']", "min"), "5");
    await shoot("preferences");
    assert.deepEqual(b.errors, []);
  });

  it("opens What's new from About and closes it every way", async () => {
    const reopen = async () => {
      await page.click(".pref-section[aria-label='About'] button:has-text(\"What's new\")");
      await page.waitForSelector(".whatsnew:not(.leaving)");
    };
    const closed = () => page.waitForSelector(".whatsnew-backdrop", { state: "detached" });
    await open("&route=settings", ".pref-section[aria-label='About']");
    await reopen();
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), "Continue");
    await page.focus(".whatsnew-link"); // Enter on "Show me →" closes without going there
    await page.keyboard.press("Enter");
    await closed();
    assert.equal(await page.textContent(".page-header h1"), "Preferences");
    await reopen();
    await page.keyboard.press("Escape");
    await closed();
    await reopen();
    // A press that starts in the panel and ends on the backdrop is not a backdrop press.
    const panel = await page.$(".whatsnew h2");
    const box = await panel.boundingBox();
    await page.mouse.move(box.x + 5, box.y + 5);
    await page.mouse.down();
    await page.mouse.move(5, 5);
    await page.mouse.up();
    assert.ok(await page.$(".whatsnew:not(.leaving)"));
    await shoot("whatsnew");
    await page.mouse.click(5, 5);
    await closed();
    await reopen();
    await page.click(".whatsnew li:nth-child(2) .whatsnew-link");
    await closed();
    assert.equal(await page.textContent(".page-header h1"), "Thermals");
    assert.deepEqual(b.errors, []);
  });

  it("searches the ports as plain text and groups the projects", async () => {
    await open("&route=projects", ".ports-table");
    assert.equal(await page.$$eval(".project-card", (els) => els.length), 2);
    assert.match(await page.textContent(".project-card"), /~\/code\//);
    const ports = () => page.$$eval(".ports-table tbody tr", (rows) => rows.map((r) => r.dataset.port));
    await page.fill(".search-field input", " :54 ");
    assert.deepEqual(await ports(), ["5432"]);
    await page.fill(".search-field input", "(x[");
    assert.equal(await page.textContent(".empty-state .title"), "Nothing is listening on (x[");
    await page.fill(".search-field input", "");
    // What the header and the sidebar cut at this size is whole on hover.
    assert.equal(await page.getAttribute(".page-header .subtitle", "title"), "Dev servers, agents and the ports they hold, grouped by the folder they run in");
    assert.equal(await page.getAttribute(".machine .ellipsis", "title"), await page.textContent(".machine .ellipsis"));
    // At the default text size the fixed columns leave room for whoever holds the user's ports.
    const cut = await page.$$eval(".ports-table tr:has(button) .held > .ellipsis", (els) => els.filter((e) => e.scrollWidth > e.clientWidth).map((e) => e.textContent));
    assert.deepEqual(cut, []);
    // The OS's own listener names the OS instead of offering to stop it.
    assert.equal(await page.textContent("tr[data-port='631'] td:last-child"), await page.textContent("tr[data-port='631'] .held > .ellipsis"));
    await shoot("servers");
  });

  it("lists the accessories with their batteries", async () => {
    await open("&route=accessories", ".device");
    assert.match(await page.textContent(".stat-strip"), /Lowest battery12%Magic Mouse/);
    assert.equal(await page.$$eval(".bud-meter", (els) => els.length), 3);
    assert.match(await page.textContent(".device:not(.connected) >> nth=0"), /last known/);
    assert.match(await page.textContent(".device:not(.connected) >> nth=1"), /No battery reported/);
    await shoot("accessories");
    await open("&route=welcome", ".welcome");
    await shoot("welcome");
    assert.deepEqual(b.errors, []);
  });
});

describe("sidebar", () => {
  it("fits the window at the default text size and scrolls at the largest", async () => {
    // 1240 × 820 less the desktop host's menu bar.
    await page.setViewportSize({ width: 1240, height: 795 });
    await open("", ".nav-item .value");
    const fit = () => page.$eval(".nav", (n) => ({ over: n.scrollHeight - n.clientHeight, below: n.classList.contains("more-below") }));
    assert.deepEqual(await fit(), { over: 0, below: false });
    await page.click(".nav [data-route='history']");
    await page.click(".sidebar-bottom [data-route='settings']");
    // At every text size each item can be scrolled into full view, and a list that overflows says so.
    for (const size of ["85%", "100%", "115%", "130%", "150%"]) {
      await page.click(`[role=tab]:has-text('${size}')`);
      await page.waitForTimeout(150);
      await page.$eval(".nav", (n) => (n.scrollTop = 0));
      await page.waitForTimeout(50);
      const { over, below } = await fit();
      assert.ok(over <= 0 || below, `${size}: ${over} px hidden without a sign`);
      const hidden = await page.$$eval(".nav .nav-item", (items) => {
        const nav = items[0].closest(".nav");
        return items.filter((i) => {
          i.scrollIntoView({ block: "nearest" });
          const n = nav.getBoundingClientRect();
          const r = i.getBoundingClientRect();
          return r.top < n.top - 0.5 || r.bottom > n.bottom + 0.5 || r.right > n.right + 0.5;
        }).map((i) => i.dataset.route);
      });
      assert.deepEqual(hidden, [], size);
    }
    await page.$eval(".nav", (n) => (n.scrollTop = 0));
    await page.waitForFunction(() => document.querySelector(".nav").scrollHeight > document.querySelector(".nav").clientHeight);
    // The edge marks follow a scroll on the next render, not in the same task.
    await page.waitForSelector(".nav.more-below");
    assert.equal((await fit()).below, true);
    // Every item can be reached: the last one scrolls into view and opens.
    await page.$eval(".nav", (n) => (n.scrollTop = n.scrollHeight));
    await page.waitForSelector(".nav.more-above");
    await page.click(".nav [data-route='history']");
    assert.equal(await page.textContent(".page-header h1"), "Timeline");
    for (const theme of ["dark", "light"]) {
      await page.evaluate((t) => document.documentElement.setAttribute("data-theme", t), theme);
      await page.screenshot({ path: join(shotsDir, `sidebar-150-${theme}.png`) });
    }
    await page.click(".sidebar-bottom [data-route='settings']");
    await page.click("[role=tab]:has-text('Automatic')");
    await page.setViewportSize({ width: 1240, height: 820 });
  });
});
