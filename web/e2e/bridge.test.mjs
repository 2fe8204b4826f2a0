// The page on the web host's transport, with the host played by the test: token handling, the
// event stream, the skeleton before the first sample, native navigation, refusals and saves.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { openBrowser, serveDist, shotsDir } from "./browser.mjs";
import { baseConfig, installMockHost, sampleFrame } from "./mockHost.mjs";

let srv, b;
before(async () => {
  srv = await serveDist();
});
after(() => srv?.server.close());

async function start(handlers, query = "?surface=window") {
  b = await openBrowser();
  const host = await installMockHost(b.page, "tok-123", handlers);
  await b.page.goto(`${srv.base}/index.html${query}#token=tok-123`);
  return { page: b.page, host };
}

describe("web host transport", () => {
  after(async () => b?.close());
  let page, host, config, frame = null, previewOk = false, previewDelay = 0;

  it("takes the token from the fragment and shows skeletons until the first sample", async () => {
    config = { ...baseConfig };
    ({ page, host } = await start({
      frame: () => frame,
      get_config: () => config,
      set_config: ({ config: c }) => {
        if (c.textSize === "150") throw new Error("Brevolin couldn't save the settings.");
        config = c;
        return c;
      },
      machine: () => ({ name: "kestrel", model: "ThinkPad", chip: "AMD Ryzen 7", cores: 8, performanceCores: 0, efficiencyCores: 0, memory: 16 * 1024 ** 3, os: "Debian GNU/Linux 12", hasBattery: false }),
      theme: () => "dark",
      take_route: () => null,
      preview: async () => {
        if (previewDelay) await new Promise((r) => setTimeout(r, previewDelay));
        if (!previewOk) throw new Error("That app is no longer running");
        return { title: "Quit Firefox?", verb: "Quit", processes: [{ pid: 42, ppid: 1, startTime: 1, name: "<i>firefox</i>", command: "", memoryBytes: 1024 ** 3, cpuPercent: 1, kind: "other", orphaned: false, ports: [{ port: 3000, connections: 0 }, { port: 5173, connections: 1 }], ours: true, approximate: false }], predictedBytes: 1024 ** 3, ports: [3000, 5173], caution: null, blocked: 3 };
      },
      perform: async () => {
        await new Promise((r) => setTimeout(r, 300));
        return { outcomes: [{ pid: 42, result: "still-running" }], predictedBytes: 1024 ** 3, freedBytes: -5, settledMs: 2500, freedPorts: [], summary: "Quit Firefox" };
      },
    }));
    await page.waitForSelector(".page[aria-busy='true']");
    assert.equal(await page.textContent(".page-header h1"), "Pulse");
    assert.equal(await page.textContent(".page-header .subtitle"), "Reading this computer…");
    assert.equal(await page.evaluate(() => location.hash), "");
    assert.equal(await page.evaluate(() => sessionStorage.getItem("brevolin.token")), "tok-123");
    await page.waitForTimeout(1000);
    assert.ok(host.count("frame") >= 2, "frame asked again while null");
    await page.click('[data-route="settings"]');
    assert.equal(await page.textContent(".page-header h1"), "Preferences");
    await page.waitForSelector(".pref-section[aria-label='Units'] [role=tab][aria-selected='true']"); // usable before the first frame
    await page.click('[data-route="cpu"]');
    assert.equal(await page.textContent(".page-header .subtitle"), "Reading this computer…");
    await page.screenshot({ path: join(shotsDir, "skeleton.png") });
    assert.deepEqual(host.badRequests, []);
    assert.ok(host.streams.some((s) => s.url.includes("surface=window") && s.token === "tok-123"));
  });

  it("draws frames from the event stream, as text only", async () => {
    host.send("frame", sampleFrame(Date.now()));
    await page.waitForSelector('[data-route="cpu"] .value');
    assert.equal(await page.textContent('[data-route="cpu"] .value'), "13%");
    assert.equal(await page.textContent('[data-route="thermals"] .value'), "51°");
    assert.equal(await page.textContent('[data-route="projects"] .value'), "1");
    assert.equal(await page.$('[data-route="gpu"] .value'), null);
    await page.click('[data-route="overview"]');
    await page.waitForSelector(".verdict-banner");
    assert.match(await page.textContent(".verdict-banner h2"), /<b>Firefox<\/b> is busy/);
    assert.equal(await page.$(".verdict-banner h2 b, .verdict-banner img, .pulse-tile img[src='x']"), null);
  });

  it("follows navigate and menu events", async () => {
    const before = host.count("take_route");
    host.send("navigate", "history");
    await page.waitForFunction(() => document.querySelector(".page-header h1")?.textContent === "Timeline");
    host.send("menu", "go:cpu");
    await page.waitForFunction(() => document.querySelector(".page-header h1")?.textContent === "Processor", null, { timeout: 5000 });
    host.send("menu", "sidebar");
    await page.waitForSelector(".sidebar.collapsed", { timeout: 5000 });
    host.send("menu", "sidebar");
    await page.waitForSelector(".sidebar:not(.collapsed)", { timeout: 5000 });
    assert.ok(host.count("take_route") > before);
  });

  it("shows a refused preview under its own title", async () => {
    await page.click('[data-route="overview"]');
    await page.click(".verdict-banner .btn.primary");
    await page.waitForSelector(".dialog h2");
    assert.equal(await page.textContent(".dialog h2"), "Brevolin won't do that");
    assert.equal(await page.textContent(".dialog-text"), "That app is no longer running");
    await page.click(".dialog button:has-text('OK')");
    await page.waitForSelector(".dialog", { state: "detached" });
  });

  it("performs once on Enter and reports a partial result in the neutral tone", async () => {
    previewOk = true;
    await page.click(".verdict-banner .btn.primary");
    await page.waitForSelector(".dialog .expected");
    assert.equal(await page.textContent(".expected .line:nth-child(2) .num"), ":3000  :5173");
    assert.equal(await page.textContent(".dialog-note"), "3 belong to Linux or another user and will be left alone.");
    assert.equal(await page.textContent(".proc-heading"), "1 process");
    assert.equal(await page.textContent(".proc span"), "<i>firefox</i>");
    await page.keyboard.press("Enter");
    await page.keyboard.press("Enter");
    await page.waitForSelector(".toast.neutral", { timeout: 5000 });
    assert.equal(host.count("perform"), 1);
    assert.equal(await page.textContent(".toast .detail"), "Expected 1.00 GB · measured 0 B after 2.5 s");
    assert.equal(await page.$$eval(".toast", (t) => t.length), 1);
  });

  it("ignores a preview answer that arrives after the dialog was cancelled", async () => {
    previewDelay = 600;
    await page.click(".verdict-banner .btn.primary");
    await page.waitForSelector(".dialog-loading");
    await page.keyboard.press("Escape");
    await page.waitForSelector(".dialog", { state: "detached" });
    await page.waitForTimeout(900);
    assert.equal(await page.$(".dialog"), null);
    previewDelay = 0;
  });

  it("drags or zooms only from empty title-bar space", async () => {
    const before = host.count("title_bar_double_click");
    await page.click('[data-route="cpu"]');
    await page.dblclick('[role="tab"]:has-text("1H")');
    await page.dblclick(".page-header", { position: { x: 300, y: 20 } });
    await page.waitForTimeout(300);
    assert.equal(host.count("title_bar_double_click") - before, 1);
  });

  it("closes the event stream while hidden and opens it again when shown", async () => {
    const setHidden = (hidden) =>
      page.evaluate((h) => {
        Object.defineProperty(document, "hidden", { value: h, configurable: true });
        document.dispatchEvent(new Event("visibilitychange"));
      }, hidden);
    await setHidden(true);
    await page.waitForTimeout(300);
    const streams = host.streams.length;
    await page.waitForTimeout(2500);
    assert.equal(host.streams.length, streams, "no stream while hidden");
    await setHidden(false);
    await page.waitForTimeout(300);
    assert.ok(host.streams.length > streams, "a stream again once shown");
  });

  it("puts back a save the host refused", async () => {
    await page.keyboard.press("Control+=");
    const saved = host.calls.filter((c) => c.name === "set_config").pop();
    assert.equal(saved?.args.config.textSize, "150");
    assert.equal(Object.keys(saved.args.config).length, Object.keys(baseConfig).length);
    await page.waitForFunction(() => document.documentElement.style.zoom === "1.3");
    assert.equal(config.textSize, "auto");
    await page.keyboard.press("Control+-");
    await page.waitForFunction(() => document.documentElement.style.zoom === "1.15");
    assert.equal(config.textSize, "115");
  });
});

describe("first run", () => {
  after(async () => b?.close());
  it("shows Welcome until onboarded, then Pulse", async () => {
    let config = { ...baseConfig, onboarded: false };
    const { page, host } = await start({
      frame: () => sampleFrame(Date.now()),
      get_config: () => config,
      set_config: ({ config: c }) => (config = c),
      take_route: () => "history",
      update_state: () => ({ current: "1.1.4", available: null, notes: null, checkedAt: null, error: null }),
    });
    await page.waitForSelector(".welcome-screen");
    await page.click("button:has-text('Get started')");
    await page.waitForSelector(".sidebar");
    assert.equal(await page.textContent(".page-header h1"), "Pulse");
    for (let i = 0; i < 50 && !config.onboarded; i++) await new Promise((r) => setTimeout(r, 50));
    // Saved together, so What's new does not follow the first run.
    assert.equal(config.onboarded, true);
    assert.equal(config.seenVersion, "1.1.4");
    assert.equal(await page.$(".whatsnew"), null);
    assert.equal(host.count("take_route"), 1);
  });
});

describe("slow answers", () => {
  after(async () => b?.close());
  it("fills Accessories from a Bluetooth query that outlasts several frames", async () => {
    let asked = 0;
    const { page, host } = await start(
      {
        frame: () => sampleFrame(Date.now()),
        get_config: () => baseConfig,
        bluetooth: async ({ refresh }) => {
          asked++;
          assert.equal(refresh, true);
          await new Promise((r) => setTimeout(r, 2500));
          return { powered: null, devices: [{ name: "Trackball", kind: "mouse", connected: true, battery: 9, left: null, right: null, case: null, vendor: null }] };
        },
      },
      "?surface=window&route=accessories",
    );
    await page.waitForSelector(".page-header h1:has-text('Accessories')");
    const frames = setInterval(() => host.send("frame", sampleFrame(Date.now())), 300);
    try {
      await page.waitForSelector(".device", { timeout: 8000 });
    } finally {
      clearInterval(frames);
    }
    assert.match(await page.textContent(".stat-strip"), /BluetoothOnradio active/);
    assert.match(await page.textContent(".stat-strip"), /Lowest battery9%Trackball/);
    assert.equal(asked, 1); // no second query while the first was on its way
    assert.deepEqual(b.errors, []);
  });
});
