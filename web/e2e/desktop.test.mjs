// The page on the desktop host's transport, with the host's injected object played by the test:
// native drag, web-view zoom, a transparent body and events through the host's registry.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { openBrowser, serveDist } from "./browser.mjs";
import { baseConfig, sampleFrame } from "./mockHost.mjs";

const FAKE_HOST = ({ frame, config }) => {
  const calls = (window.__calls = []);
  const handlers = (window.__handlers = new Map());
  let next = 1;
  const answers = {
    frame: () => frame,
    get_config: () => config,
    set_config: (a) => a.config,
    theme: () => "dark",
    take_route: () => null,
    "plugin:window|scale_factor": () => 1,
  };
  window.__emit = (event, payload) => {
    for (const [, h] of handlers) if (h.event === event) h.fn(payload);
  };
  window.__BREVOLIN_INTERNALS__ = {
    transport: "webkit",
    label: "window",
    invoke: async (cmd, args) => {
      calls.push([cmd, args]);
      const a = answers[cmd];
      return { ok: true, value: a ? a(args) : null };
    },
    listen: (event, fn) => {
      const id = next++;
      handlers.set(id, { event, fn });
      return id;
    },
    unlisten: (id) => handlers.delete(id),
  };
};

let srv, b, page;
before(async () => {
  srv = await serveDist();
  b = await openBrowser();
  page = b.page;
  await page.addInitScript(FAKE_HOST, { frame: sampleFrame(Date.now()), config: baseConfig });
});
after(async () => {
  await b?.close();
  srv?.server.close();
});

const calls = (name) => page.evaluate((n) => window.__calls.filter((c) => c[0] === n), name);

describe("desktop host transport", () => {
  it("draws over the native background and asks with empty argument objects", async () => {
    await page.goto(`${srv.base}/index.html?surface=window`);
    await page.waitForSelector('[data-route="cpu"] .value');
    assert.equal(await page.getAttribute("html", "data-surface"), "window");
    assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), "rgba(0, 0, 0, 0)");
    assert.deepEqual((await calls("get_config"))[0][1], {});
    const listened = await page.evaluate(() => [...window.__handlers.values()].map((h) => h.event).sort());
    for (const e of ["frame", "menu", "navigate", "theme"]) assert.ok(listened.includes(e), e);
  });

  it("zooms the web view, not the page", async () => {
    await page.waitForFunction(() => window.__calls.some((c) => c[0] === "plugin:webview|set_webview_zoom"));
    const zoom = await calls("plugin:webview|set_webview_zoom");
    assert.deepEqual(zoom[zoom.length - 1][1], { value: 1.3 });
    assert.equal(await page.evaluate(() => document.documentElement.style.zoom), "");
  });

  it("drags the window from the header and follows host events", async () => {
    await page.mouse.move(500, 20);
    await page.mouse.down();
    await page.mouse.up();
    assert.equal((await calls("plugin:window|start_dragging")).length, 1);
    await page.evaluate(() => window.__emit("navigate", "history"));
    await page.waitForFunction(() => document.querySelector(".page-header h1")?.textContent === "Timeline");
    await page.evaluate(() => window.__emit("menu", "zoom-out"));
    await page.waitForFunction(() => window.__calls.some((c) => c[0] === "set_config" && c[1].config.textSize === "115"));
    assert.deepEqual((await calls("set_config")).at(-1)[1].keys, ["textSize"]);
    assert.deepEqual(b.errors, []);
  });

  it("shows settings another window changed, as the host announces them to every window", async () => {
    await page.goto(`${srv.base}/index.html?surface=popover`);
    await page.waitForSelector(".pop-tile");
    const trafficUnit = () => page.textContent(".pop-tile:nth-child(4) .unit");
    assert.match(await trafficUnit(), /^[KMG]?B\/s$/);
    await page.evaluate((c) => window.__emit("config", { ...c, networkUnit: "bits", theme: "light" }), baseConfig);
    await page.waitForFunction(() => document.documentElement.dataset.theme === "light");
    assert.match(await trafficUnit(), /^[KMG]?b\/s$/);
  });

  it("shows an update announced to the popover, and its banner and Quit reach the host", async () => {
    await page.goto(`${srv.base}/index.html?surface=popover`);
    await page.waitForSelector(".pop-tile");
    assert.equal(await page.$(".popover-frame"), null, "the host's window gives the popover its size");
    await page.evaluate(() => window.__emit("update", { current: "1.1.0", available: "1.2.0", notes: null, checkedAt: 1, error: null }));
    await page.click(".pop-update");
    await page.click('[aria-label="Quit Brevolin"]');
    await page.waitForFunction(() => window.__calls.some((c) => c[0] === "quit_brevolin"));
    assert.deepEqual((await calls("open_window")).map((c) => c[1]), [{ route: "settings" }]);
    assert.deepEqual(b.errors, []);
  });
});
