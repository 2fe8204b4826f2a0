// Pulse, its share card and the popover on the web host's transport, with the host played by
// the test: tile order and switches, snoozing, outside text, the card's PNG and every link.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { openBrowser, serveDist, shotsDir } from "./browser.mjs";
import { baseConfig, installMockHost, sampleFrame } from "./mockHost.mjs";

const GB = 1024 ** 3;
let srv;
before(async () => {
  srv = await serveDist();
});
after(() => srv?.server.close());

const machine = () => ({ name: "kestrel", model: "ThinkPad T14", chip: "AMD Ryzen 7 PRO", cores: 8, performanceCores: 0, efficiencyCores: 0, memory: 16 * GB, os: "Debian GNU/Linux 12", hasBattery: false });
const insight = (id, title, extra = {}) => ({
  id, kind: "cpu-hog", severity: "warning", title, detail: `${title}, in detail`, advice: "", groupId: "app:firefox", iconPath: null,
  action: { kind: "quit-group", label: "Quit", target: "app:firefox", predictedBytes: GB }, evidence: [], firstSeen: Date.now() - 60_000, ...extra,
});
const group = (id, name, cpu, memory, kind = "app") => ({
  id, kind, name, subtitle: null, iconPath: null, tool: null, projectPath: null, cpu, memory, energyW: 0, diskReadBps: 0, diskWriteBps: 0,
  netInBps: 0, netOutBps: 0, processCount: 1, ports: [], approximate: false, ageSecs: 10, canQuit: true,
});
const audio = { outputs: [{ id: 1, name: "Speakers", transport: "built-in", isDefault: true, volume: 0.5, muted: false, canSetVolume: true, canMute: true, sampleRate: 48000, inUse: true }], inputs: [], apps: [], mixer: "ready" };

async function start(handlers, query = "?surface=window") {
  const b = await openBrowser();
  const host = await installMockHost(b.page, "tok-p2", { machine, theme: () => "dark", take_route: () => null, ...handlers });
  await b.page.goto(`${srv.base}/index.html${query}#token=tok-p2`);
  return { b, page: b.page, host };
}

describe("Pulse", () => {
  let b;
  after(async () => b?.close());

  it("draws the tiles in their fixed rows, and Audio only while it is switched on", async () => {
    let config = { ...baseConfig, pulseTiles: ["audio", "thermals", "disk", "cpu"], hiddenScreens: ["gpu"] };
    const t = Date.now();
    let started;
    ({ b, ...started } = await start({
      frame: () => sampleFrame(t),
      get_config: () => config,
      audio: () => audio,
      ports: () => [],
      action_log: () => [],
      usage: () => [],
    }));
    const { page, host } = started;
    await page.waitForSelector('[data-tile="audio"]');
    const order = () => page.$$eval(".pulse-row", (rows) => rows.map((r) => [...r.querySelectorAll("[data-tile]")].map((e) => e.dataset.tile)));
    assert.deepEqual(await order(), [["cpu", "memory"], ["disk", "thermals"], ["needs", "ai", "most"], ["audio", "projects", "today"]]);
    assert.equal(await page.textContent(".page-header .subtitle"), "ThinkPad T14 · AMD Ryzen 7 PRO · up 1m");
    assert.ok(host.count("audio") >= 1);
    assert.equal(host.count("bluetooth"), 0, "Accessories is off, so Bluetooth is not asked");

    config = { ...config, pulseTiles: ["thermals"] };
    await page.reload();
    await page.waitForSelector('[data-tile="projects"]');
    const before = host.count("audio");
    await page.waitForTimeout(600);
    assert.deepEqual(await order(), [["cpu", "memory"], ["thermals"], ["needs", "ai", "most"], ["projects", "today"]]);
    assert.equal(host.count("audio"), before);
    assert.deepEqual(b.errors, []);
  });
});

describe("snoozing and outside text", () => {
  let b;
  after(async () => b?.close());

  it("hides a finding for a day, reads the settings again, and the row goes with the next frame", async () => {
    let insights = [insight("lead", "Firefox is busy"), insight("a", "<b>A</b>"), insight("b", "B is large")];
    const verdict = { level: "watch", headline: "Firefox is busy", detail: "", reclaimableBytes: 0, reclaimableCount: 0 };
    const frame = () => sampleFrame(Date.now(), {
      insights, verdict,
      groups: [group("constructor", "constructor", 0, 0), group("__proto__", "__proto__", 0, 0), group("system", "Debian", 50, 4 * GB, "system")],
      sessions: [{ id: "s", tool: "claude-code", name: "<img src=x onerror=alert(1)>", project: "__proto__", projectPath: null, gitBranch: null, pid: 1, startTime: 1, startedAt: 1, lastActive: 1, state: "working", memoryBytes: 0, cpuPercent: 0, processes: [], cost: null, entrypoint: null, ports: [], verdict: "" }],
    });
    const frameWithDisk = () => {
      const f = frame();
      f.system.disk = { total: 0, free: 0, readBps: 0, writeBps: 0 };
      f.system.sensors = { ...f.system.sensors, hottest: ["<I>Die</I>", 70] };
      return f;
    };
    let started;
    ({ b, ...started } = await start({
      frame: frameWithDisk,
      get_config: () => ({ ...baseConfig, pulseTiles: ["disk", "thermals"] }),
      snooze_insight: () => null,
      ports: () => [],
      action_log: () => [],
      usage: () => [],
    }));
    const { page, host } = started;
    await page.waitForSelector('[data-tile="needs"] [data-insight="a"]');
    assert.equal(await page.textContent('[data-tile="needs"] .tag'), "2");
    assert.equal(await page.textContent('[data-insight="a"] .insight-title'), "<b>A</b>");
    assert.equal(await page.$('[data-insight="a"] .insight-title b, .pulse-tile img[src="x"]'), null);
    assert.match(await page.textContent('[data-tile="ai"]'), /<img src=x onerror=alert\(1\)> · __proto__/);
    // The OS's own processes use more than any app here, so they lead the list.
    assert.deepEqual(await page.$$eval('[data-tile="most"] [data-group]', (e) => e.map((x) => x.dataset.group)), ["system", "constructor", "__proto__"]);
    assert.equal(await page.$$eval('[style*="NaN"], [style*="Infinity"]', (e) => e.length), 0);
    assert.match(await page.textContent('[data-tile="disk"] .pt-note'), /^0% of 0 B used$/);
    // A note's bold part is an element; the sensor's label inside it stays text.
    assert.deepEqual(await page.$$eval('[data-tile="thermals"] .pt-note > *', (e) => e.map((x) => [x.tagName, x.textContent, x.children.length])),
      [["SPAN", "Warmest: ", 0], ["B", "<i>die</i>", 0]]);

    const configReads = host.count("get_config");
    await page.click('[data-insight="a"] .insight-snooze');
    await page.waitForTimeout(400);
    assert.deepEqual(host.calls.find((c) => c.name === "snooze_insight").args, { id: "a", hours: 24 });
    assert.ok(host.count("get_config") > configReads, "the settings are read again after a snooze");
    assert.ok(await page.$('[data-insight="a"]'), "the row stays until a frame no longer carries it");
    insights = insights.filter((i) => i.id !== "a");
    host.send("frame", frame());
    await page.waitForSelector('[data-insight="a"]', { state: "detached" });
    assert.equal(await page.textContent('[data-tile="needs"] .tag'), "1");
    insights = insights.filter((i) => i.id !== "b");
    host.send("frame", frame());
    await page.waitForSelector('[data-tile="needs"] .pt-clear');
    assert.equal(await page.textContent('[data-tile="needs"] .pt-clear p'), "Nothing else needs you. Brevolin checks 3 apps every 2 seconds.");
    assert.deepEqual(b.errors, []);
  });
});

describe("share card", () => {
  let b;
  after(async () => b?.close());

  it("draws a 2400 × 1260 PNG named for today and reports both outcomes", async () => {
    let fail = false;
    let saved = null;
    let started;
    ({ b, ...started } = await start({
      frame: () => sampleFrame(Date.now()),
      get_config: () => baseConfig,
      ports: () => [], action_log: () => [], usage: () => [],
      save_image: ({ base64Png, name }) => {
        if (fail) throw new Error("No such file or directory (os error 2)");
        saved = { base64Png, name };
        return `/home/kim/Téléchargements/${name}.png`;
      },
    }));
    const { page } = started;
    await page.waitForSelector(".share-button");
    await page.click(".share-button");
    await page.waitForSelector(".toast.good");
    const now = new Date();
    const name = `Brevolin ${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, "0")}-${String(now.getDate()).padStart(2, "0")}`;
    assert.equal(saved.name, name);
    assert.match(saved.base64Png, /^data:image\/png;base64,/);
    const png = Buffer.from(saved.base64Png.split(",")[1], "base64");
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [2400, 1260]);
    // The desktop's own download folder, named as it is.
    assert.equal(await page.textContent(".toast.good .title"), "Share card saved to Téléchargements");
    assert.equal(await page.textContent(".toast.good .detail"), `/home/kim/Téléchargements/${name}.png`);
    // The embedded faces were used: the page has them loaded.
    assert.ok(await page.evaluate(() => document.fonts.check('650 22px "Geist Variable"') && document.fonts.check('500 13px "Geist Mono Variable"')));
    await page.reload();
    await page.waitForSelector(".share-button");
    fail = true;
    await page.click(".share-button");
    await page.waitForSelector(".toast.bad");
    assert.equal(await page.textContent(".toast.bad .title"), "Couldn't save the image");
    assert.equal(await page.textContent(".toast.bad .detail"), "No such file or directory (os error 2)");
    const file = join(shotsDir, "share-card.png");
    await (await import("node:fs/promises")).writeFile(file, png);
  });
});

describe("popover", () => {
  let b;
  after(async () => b?.close());

  it("shows the tiles, the next finding and the hogs, and every link opens the window", async () => {
    const groups = [
      group("system", "Debian", 400, 6 * GB, "system"), group("a", "Firefox", 200, 3 * GB), group("b", "Slack", 50, GB),
      group("c", "Code", 120, 2 * GB), group("d", "<i>term</i>", 3, GB), group("e", "node", 0.2, GB), group("f", "gimp", 1, GB),
    ];
    const insights = [insight("x", "Firefox is busy"), insight("y", "Slack grows"), insight("z", "Disk is full", { severity: "critical" })];
    const frame = sampleFrame(Date.now(), { groups, insights, verdict: { level: "good", headline: "Your computer is running comfortably", detail: "Nothing needs you right now.", reclaimableBytes: 0, reclaimableCount: 0 } });
    frame.system.disk = { ...frame.system.disk, free: 9 * GB };
    let started;
    ({ b, ...started } = await start({
      frame: () => frame,
      get_config: () => ({ ...baseConfig, cpuScale: "core" }),
      update_state: () => ({ current: "1.1.0", available: null, notes: null, checkedAt: null, error: null }),
      open_window: () => null,
      quit_brevolin: () => null,
    }, "?surface=popover"));
    const { page, host } = started;
    await page.waitForSelector(".pop-tile");
    assert.deepEqual(await page.$$eval(".pop-tile .mark", (e) => e.map((x) => x.textContent)), ["Processor", "RAM", "Pressure", "Traffic", "Storage", "Graphics"]);
    assert.equal(await page.textContent(".pop-head .mark"), "300 PROC · 7 APPS");
    // Little free space: the Storage figure alone is in ember ink.
    const inks = await page.$$eval(".pop-tile .pop-figure b", (e) => e.map((x) => getComputedStyle(x).color));
    const ember = await page.evaluate(() => {
      const probe = document.body.appendChild(Object.assign(document.createElement("b"), { style: "color: var(--ember-ink)" }));
      const c = getComputedStyle(probe).color;
      probe.remove();
      return c;
    });
    assert.deepEqual(inks.map((c) => c === ember), [false, false, false, false, true, false]);
    assert.equal(await page.$(".pop-actions"), null, "a good verdict with nothing to free has no action row");
    assert.equal(await page.textContent(".pop-more"), "+2 MORE →");
    assert.equal(await page.getAttribute(".pop-card .insight", "data-insight"), "x");
    // The OS's own processes use more than any app: they lead, and no app is marked as the hog.
    assert.deepEqual(await page.$$eval(".pop-hog .name", (e) => e.map((x) => x.textContent)), ["Debian", "Firefox", "Code", "Slack", "<i>term</i>"]);
    assert.equal(await page.$(".pop-hog .cpu.first"), null);
    assert.equal(await page.$(".pop-update"), null);

    host.send("update", { current: "1.1.0", available: "1.2.0", notes: "Faster.", checkedAt: Date.now(), error: null });
    await page.waitForSelector(".pop-update");
    assert.equal(await page.textContent(".pop-update .text"), "Brevolin 1.2.0 is ready");
    assert.equal(await page.textContent(".pop-update .go"), "INSTALL →");
    await page.screenshot({ path: join(shotsDir, "popover-live-dark.png") });

    const routes = [];
    for (const sel of ['.pop-tile:has-text("Storage")', ".pop-more", ".pop-hog >> nth=2", ".pop-update", ".pop-foot .open", '[aria-label="Settings"]']) {
      await page.click(sel);
      await page.waitForTimeout(150);
      routes.push(host.calls.filter((c) => c.name === "open_window").pop()?.args.route ?? null);
    }
    assert.deepEqual(routes, ["disk", "overview", "cpu", "settings", null, "settings"]);
    assert.equal(host.count("open_window"), 6);
    await page.click('[aria-label="Quit Brevolin"]');
    await page.waitForTimeout(300);
    assert.equal(host.count("quit_brevolin"), 1);
    assert.deepEqual(b.errors, []);
  });

  it("says so when the window has nowhere to open", async () => {
    await b?.close();
    let started;
    ({ b, ...started } = await start({
      frame: () => sampleFrame(Date.now()),
      get_config: () => baseConfig,
      update_state: () => ({ current: "1.1.0", available: null, notes: null, checkedAt: null, error: null }),
      open_window: () => { throw new Error("No web browser on this computer opened Brevolin's window."); },
    }, "?surface=popover"));
    const { page } = started;
    await page.waitForSelector(".pop-foot .open");
    await page.click(".pop-foot .open");
    await page.waitForSelector(".toast.bad");
    assert.equal(await page.textContent(".toast.bad .title"), "That didn't work");
    assert.equal(await page.textContent(".toast.bad .detail"), "No web browser on this computer opened Brevolin's window.");
  });
});
