// The pages' own sizes in a small window and with large text, measured on the demo: what a
// table, strip or card holds stays inside it and readable, and what the user has to reach stays
// in reach. Each size is a window and a text size: 900×600 at 100 % and 150 %, 1240×820 at 150 %.
// Also small words that must stay readable in both appearances.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { openBrowser, serveDist } from "./browser.mjs";

let srv, b, page;
// Automatic text is 100 % on a display of scale 2; each step up is one press.
const SIZES = [[900, 600, 0], [900, 600, 3], [1240, 820, 3]];
const label = ([w, h, steps]) => `${w}×${h} at ${["100", "115", "130", "150"][steps]} %`;

before(async () => {
  srv = await serveDist();
  b = await openBrowser({ deviceScaleFactor: 2 });
  page = b.page;
});
after(async () => {
  await b?.close();
  srv?.server.close();
});

async function openAt(route, [w, h, steps], ready) {
  await page.setViewportSize({ width: w, height: h });
  await page.goto(`${srv.base}/index.html?surface=window&route=${route}`);
  await page.waitForSelector(ready);
  for (let i = 0; i < steps; i++) await page.keyboard.press("Control+Equal");
  // The zoom is applied on the next render; the charts settle on theirs.
  await page.waitForFunction((n) => n === 0 || document.documentElement.style.zoom !== "", steps);
  await page.waitForTimeout(300);
}

const box = (sel) => page.$$eval(sel, (els) => els.map((e) => {
  const r = e.getBoundingClientRect();
  return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width, clipped: e.scrollWidth > e.clientWidth + 1 };
}));

describe("layout in a small window and with large text", () => {
  it("fits Servers & ports' table in its card: Held by readable, memory and the action in sight", async () => {
    for (const size of [...SIZES, [1240, 820, 2]]) {
      await openAt("projects", size, ".ports-table tbody tr");
      const [card] = await box(".ports-scroll");
      assert.equal(card.clipped, false, `${label(size)}: the table scrolls sideways`);
      for (const held of await box(".ports-table tbody td:nth-child(2)")) assert.ok(held.width >= 140, `${label(size)}: Held by ${held.width}px`);
      for (const sel of ["td.right.num", "td:last-child", "td:last-child button"])
        for (const cell of await box(`.ports-table tbody ${sel}`)) assert.ok(cell.right <= card.right + 0.5, `${label(size)}: ${sel} past the card`);
      // Folded or not, each row still says its project and how long it has been up.
      for (const [i, name] of (await box(".project-card h3, .project-group .text > .ellipsis:first-child")).entries())
        assert.equal(name.clipped, false, `${label(size)}: project name ${i + 1} cut`);
      const row = await page.$eval('.ports-table tr[data-port="5173"]', (tr) => tr.innerText);
      assert.match(row, /\bsite\b/, label(size));
      assert.match(row, /\d+[smhd]/, label(size));
    }
  });

  it("keeps the name of each process left behind on Agents", async () => {
    for (const size of SIZES) {
      await openAt("ai", size, ".lb-row");
      const names = await box(".lb-row .lb-name");
      assert.ok(names.length > 0);
      for (const n of names) assert.ok(n.width >= 96, `${label(size)}: name ${n.width}px`);
      assert.equal(await page.textContent(".lb-row:first-child .lb-name"), "node");
      assert.equal(names[0].clipped, false, label(size));
    }
  });

  it("keeps Processor's figures inside their cells and its utilisation chart wide", async () => {
    for (const size of SIZES) {
      await openAt("cpu", size, ".chart-pair .tsc-plot svg");
      const cells = await box(".figure-strip .figure");
      const values = await box(".figure-strip .figure .value");
      values.forEach((v, i) => assert.ok(v.right <= cells[i].right - 4 && !v.clipped, `${label(size)}: figure ${i + 1} reaches its edge`));
      const [plot] = await box(".chart-pair > :first-child .tsc-plot");
      assert.ok(plot.width >= 400, `${label(size)}: utilisation chart ${plot.width}px`);
    }
  });

  it("keeps the figure labels of the machine pages and Agents whole, and each unit in its cell", async () => {
    for (const [route, marks] of [["disk", ".figure-strip .figure .top .mark"], ["memory", ".figure-strip .figure .top .mark"], ["ai", ".agent-stats .stat .top .mark"]]) {
      for (const size of SIZES) {
        await openAt(route, size, marks);
        for (const [i, mark] of (await box(marks)).entries()) assert.equal(mark.clipped, false, `${route} ${label(size)}: label ${i + 1}`);
        if (route !== "ai") {
          const cells = await box(".figure-strip .figure");
          for (const [i, unit] of (await box(".figure-strip .figure .stat .unit")).entries())
            assert.ok(cells.some((c) => unit.left >= c.left && unit.right <= c.right + 0.5), `${route} ${label(size)}: unit ${i + 1} past its cell`);
        }
      }
    }
  });

  it("keeps the names in the machine pages' hog tables readable", async () => {
    for (const route of ["cpu", "disk", "network"]) {
      for (const size of SIZES) {
        await openAt(route, size, ".hog-body .hog-title");
        const [table] = await box(".hog-table");
        for (const name of await box(".hog-body > .hog-name")) assert.ok(name.width >= 164, `${route} ${label(size)}: name ${name.width}px`);
        for (const cell of await box(".hog-body .hog-cell")) assert.ok(cell.right <= table.right, `${route} ${label(size)}: a cell past the table`);
      }
    }
  });

  it("gives Audio's device names the room its level sliders can spare", async () => {
    for (const size of SIZES) {
      await openAt("audio", size, ".audio-row .name");
      for (const sel of [".audio-stats .stat .sub", ".audio-row .who .name"])
        for (const t of await box(sel)) assert.ok(!t.clipped || t.width >= 160, `${label(size)}: ${sel} cut at ${t.width}px`);
    }
  });

  it("keeps Pulse's tile titles and figures whole, four tiles to a row included", async () => {
    for (const size of [[1240, 820, 0], ...SIZES]) {
      await openAt("overview", size, '[data-tile="projects"] .pt-title');
      for (const sel of [".pt-title", ".pt-figure .unit"])
        for (const [i, t] of (await box(sel)).entries()) assert.equal(t.clipped, false, `${label(size)}: ${sel} ${i + 1}`);
    }
  });

  it("keeps the names of the Timeline's biggest hogs", async () => {
    for (const size of SIZES) {
      await openAt("history", size, ".timeline-hog .name");
      const [first] = await box(".timeline-hog .name");
      assert.equal(await page.textContent(".timeline-hog .name"), "Google Chrome");
      assert.ok(!first.clipped, `${label(size)}: name ${first.width}px`);
      const [card] = await box(".timeline-hogs");
      for (const peak of await box(".timeline-hog .peak")) assert.ok(peak.right <= card.right && !peak.clipped, `${label(size)}: a peak past its card`);
    }
  });

  it("keeps Get started in sight on Welcome", async () => {
    for (const size of SIZES) {
      await openAt("welcome", size, ".welcome-screen");
      const [start] = await box(".welcome-foot button");
      assert.ok(start.top >= 0 && start.bottom <= size[1], `${label(size)}: Get started at ${start.top}–${start.bottom}`);
    }
  });

  it("gives the app drawer the keyboard, and sets notices beside its buttons", async () => {
    await openAt("cpu", SIZES[0], '[data-group="app:com.google.Chrome"] .hog-title');
    await page.click('[data-group="app:com.google.Chrome"] .hog-title');
    await page.waitForSelector(".drawer .drawer-foot");
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("aria-label")), "App details");
    await page.click('.drawer-foot button:has-text("Restart")');
    await page.waitForSelector(".dialog .btn.primary:not([disabled])");
    await page.keyboard.press("Enter");
    await page.waitForSelector(".toast", { timeout: 10000 });
    await page.waitForTimeout(300); // past its rise
    const [toast] = await box(".toasts");
    for (const button of await box(".drawer-foot button")) {
      const apart = toast.right <= button.left || toast.left >= button.right || toast.bottom <= button.top || toast.top >= button.bottom;
      assert.ok(apart, `a notice covers a drawer button: ${JSON.stringify({ toast, button })}`);
    }
  });

  it("fills the whole tab with the popover's stage", async () => {
    for (const [w, h] of [[1240, 820], [900, 600], [900, 440]]) {
      await page.setViewportSize({ width: w, height: h });
      await page.goto(`${srv.base}/index.html?surface=popover`);
      await page.waitForSelector(".pop-verdict");
      await page.mouse.wheel(0, 400);
      const [stage] = await box(".popover-stage");
      assert.deepEqual([stage.left, stage.top, stage.right, stage.bottom], [0, 0, w, h], `${w}×${h}`);
    }
  });

  it("points Traffic's arrows the way their words say", async () => {
    await openAt("network", SIZES[0], ".tsc-summary");
    const words = await page.$$eval(".tsc-summary .item > i + .muted", (els) => els.map((e) => e.textContent));
    assert.deepEqual(words.slice(0, 2), ["Down ↓", "Up ↑"]);
    assert.deepEqual(b.errors, []);
  });
});

// The contrast of each element's text with the first opaque background behind it (translucent
// ones laid over it), as the WCAG defines it.
const contrasts = (sel) => page.$$eval(sel, (els) => els.map((el) => {
  const parse = (c) => {
    const p = /rgba?\(([^)]+)\)/.exec(c)?.[1].split(/[ ,/]+/).filter(Boolean).map(Number) ?? [0, 0, 0, 0];
    return { r: p[0], g: p[1], b: p[2], a: p.length > 3 ? p[3] : 1 };
  };
  const over = (top, under) => ({ r: top.r * top.a + under.r * (1 - top.a), g: top.g * top.a + under.g * (1 - top.a), b: top.b * top.a + under.b * (1 - top.a), a: 1 });
  const layers = [];
  for (let a = el; a; a = a.parentElement) {
    const c = parse(getComputedStyle(a).backgroundColor);
    if (c.a > 0) layers.push(c);
    if (c.a >= 1) break;
  }
  let bg = { r: 255, g: 255, b: 255, a: 1 };
  for (const l of layers.reverse()) bg = over(l, bg);
  const fg = over(parse(getComputedStyle(el).color), bg);
  const lum = ({ r, g, b }) => [r, g, b].map((v) => ((v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4)).reduce((s, v, i) => s + v * [0.2126, 0.7152, 0.0722][i], 0);
  const [hi, lo] = [lum(fg), lum(bg)].sort((x, y) => y - x);
  return { text: el.textContent, ratio: (hi + 0.05) / (lo + 0.05) };
}));

describe("readable small words, at least 4.5 : 1 against what lies behind them", () => {
  for (const theme of ["dark", "light"]) {
    it(`in the ${theme} appearance`, async () => {
      await page.emulateMedia({ colorScheme: theme });
      for (const [route, sel] of [["overview", ".vb-word"], ["history", ".timeline-hog .place"], ["settings", ".menubar-preview .dim"], ["thermals", ".part-value b.faint"]]) {
        await page.goto(`${srv.base}/index.html?surface=window&route=${route}&theme=${theme}`);
        await page.waitForSelector(sel);
        const seen = await contrasts(sel);
        assert.ok(seen.length > 0, sel);
        for (const c of seen) assert.ok(c.ratio >= 4.5, `${theme} ${route}: "${c.text}" at ${c.ratio.toFixed(2)} : 1`);
      }
      assert.deepEqual(b.errors, []);
    });
  }
});
