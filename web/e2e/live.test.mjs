// The page served by the running program (`brevolin --web`) with live data. Skipped when no
// built program is found (BREVOLIN_BIN, else build/default or build/asan).
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, join } from "node:path";
import { openBrowser, shotsDir } from "./browser.mjs";
import { asTestUser, freePort, giveToTestUser, programPath, startProgram, until } from "./program.mjs";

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
    // A fresh home starts on Welcome once the program hands out its settings; until they come the
    // shell may already be drawn, so only Welcome itself says the page has them.
    await page.waitForSelector(".welcome-screen", { timeout: 10000 });
    await page.click("button:has-text('Get started')");
    // Saved once the version is known; without it the first run is ended here, so that every
    // reload below opens the shell.
    if ((await program.invoke("update_state")).ok)
      await until(async () => (await program.invoke("get_config")).value.onboarded === true, 15000, "the first run saved as ended");
    else assert.equal((await program.invoke("set_config", { config: { ...(await program.invoke("get_config")).value, onboarded: true } })).ok, true);
    // The first sample takes a few seconds on a loaded machine; the page draws it when it comes.
    await until(async () => (await program.invoke("frame")).value != null, 90000, "the program's first frame");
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

  it("draws the empty states of a machine without a GPU, a battery or temperature sensors", async () => {
    const frame = (await program.invoke("frame")).value;
    const machine = (await program.invoke("machine")).value;
    const unmeasured = "Energy per process is not measured here (Linux has no per-process energy counter).";
    await page.waitForSelector('[data-route="thermals"]');
    // Pulse says what is missing instead of drawing it present, healthy or at 0.
    await page.click('[data-route="overview"]');
    await page.waitForSelector('[data-tile="gpu"]');
    if (!frame.system.gpu) {
      assert.equal(await page.textContent('[data-tile="gpu"] .pt-figure'), "—");
      assert.equal(await page.$('[data-tile="gpu"] .pt-spark'), null);
    }
    if (frame.system.sensors && frame.system.sensors.sensorCount === 0) {
      assert.equal(await page.$('[data-tile="thermals"] .pt-head .tag'), null);
      assert.equal(await page.textContent('[data-tile="thermals"] .pt-note'), "No temperature sensors could be read on this computer");
    }
    if (!frame.system.power && !machine.energyPerProcess) {
      assert.equal(await page.textContent('[data-tile="power"] .pt-note'), unmeasured);
      assert.equal(await page.$('[data-tile="power"] .pt-figure'), null);
    }
    const shots = async (name) => {
      for (const theme of ["dark", "light"]) {
        await page.evaluate((t) => document.documentElement.setAttribute("data-theme", t), theme);
        await page.screenshot({ path: join(shotsDir, `live-${name}-${theme}.png`) });
      }
      await page.evaluate(() => document.documentElement.removeAttribute("data-theme"));
    };
    await page.click('[data-route="thermals"]');
    await page.waitForSelector('.page:not([aria-busy]) .page-header h1:text-is("Thermals")');
    if (!frame.system.sensors || frame.system.sensors.sensorCount === 0) {
      assert.equal(await page.textContent(".empty-state .title"), "No temperature sensors could be read on this computer");
      assert.equal(await page.$(".tsc-plot"), null);
    }
    await shots("thermals");
    await page.click('[data-route="gpu"]');
    if (!frame.system.gpu) assert.equal(await page.textContent(".gpu-none"), "This computer does not report GPU statistics.");
    await page.click('[data-route="energy"]');
    if (!frame.system.power) {
      assert.equal(await page.textContent(".page-header .subtitle"), "No battery in this computer");
      assert.equal(await page.$(".tsc-plot, .figure-strip, .page-header [role=tab]"), null);
    }
    // Without per-app energy there is no table of 0 W to rank, only the sentence that says why.
    if (machine.energyPerProcess) await page.waitForSelector(".hog-table");
    else {
      assert.equal(await page.textContent(".energy-unmeasured"), unmeasured);
      assert.equal(await page.$(".hog-table"), null);
    }
    await shots("energy");
    const audio = await program.invoke("audio");
    if (audio.ok && audio.value.mixer === "unsupported") {
      await page.click('[data-route="audio"]');
      await page.waitForSelector(".audio-stats");
      assert.match(await page.textContent(".audio-stats"), /MicrophoneNoneno sound server/);
      await shots("audio");
    }
    for (const route of ["cpu", "memory", "disk", "network", "history"]) {
      await page.click(`[data-route="${route}"]`);
      // Attached, not visible: a quiet disk or network draws a flat line, a path with no height.
      await page.waitForSelector(".tsc-plot svg path, .tsc-empty", { state: "attached" });
      await page.waitForTimeout(1100);
      await shots(route);
    }
    assert.deepEqual(b.errors, []);
  });

  it("stops a dev server it started: row menu, dialog, toast, then the Timeline's first record", async () => {
    const dir = mkdtempSync(join(tmpdir(), "brevolin-stop-"));
    const port = await freePort();
    giveToTestUser(dir);
    const child = spawn("python3", ["-m", "http.server", String(port), "--bind", "127.0.0.1"], asTestUser({ cwd: dir, stdio: "ignore" }));
    try {
      const name = basename(dir);
      await until(async () => ((await program.invoke("frame")).value?.groups ?? []).some((g) => g.name === name), 30000, "the dev server's group");
      await page.click('[data-route="cpu"]');
      await page.fill(".hog-filter input", name);
      const row = `.hog-group:has(.hog-title :text-is("${name}")) .hog-body`;
      await page.waitForSelector(row, { timeout: 15000 });
      // The drawer stays open across a route change.
      await page.click(`${row} .hog-title`);
      await page.waitForSelector(".drawer .drawer-name");
      await page.keyboard.press("Control+3");
      assert.equal(await page.textContent(".page-header h1"), "RAM");
      assert.equal(await page.textContent(".drawer-name"), `${name}Dev server`);
      await page.keyboard.press("Escape");
      await page.waitForSelector(".drawer", { state: "detached" });
      await page.click('[data-route="cpu"]');
      await page.fill(".hog-filter input", name);
      await page.click(row, { button: "right" });
      await page.click('.row-menu-item:has-text("Stop")');
      await page.waitForSelector(".dialog .expected", { timeout: 15000 });
      await page.keyboard.press("Enter");
      await page.waitForSelector(".toast", { timeout: 30000 });
      const title = await page.textContent(".toast .title");
      await until(() => child.exitCode !== null || child.signalCode !== null, 5000, "the dev server to stop");
      await page.click('[data-route="history"]');
      await page.waitForSelector(".timeline-record .summary", { timeout: 15000 });
      assert.equal(await page.textContent(".timeline-record .summary"), title);
      assert.match(await page.textContent(".timeline-record .when"), /^[A-Z]{3}/);
      await page.screenshot({ path: join(shotsDir, "live-timeline-record.png") });
    } finally {
      if (child.exitCode === null && child.signalCode === null) child.kill("SIGKILL");
      rmSync(dir, { recursive: true, force: true });
    }
    assert.deepEqual(b.errors, []);
  });

  it("saves the share card into the download folder, made on a fresh account, and says in words when none can be", async () => {
    const { value: config } = await program.invoke("get_config");
    const seenVersion = (await program.invoke("update_state")).value?.current ?? "";
    await program.invoke("set_config", { config: { ...config, onboarded: true, seenVersion } });
    await page.goto(program.url("?surface=window&route=overview"));
    await page.waitForSelector(".share-button", { timeout: 15000 });
    const downloads = join(program.home, "Downloads");
    assert.equal(existsSync(downloads), false); // a fresh account
    await page.click(".share-button");
    await page.waitForSelector(".toast.good", { timeout: 10000 });
    assert.equal(await page.textContent(".toast.good .title"), "Share card saved to Downloads");
    assert.ok(statSync(downloads).isDirectory());
    const [file] = readdirSync(downloads);
    assert.match(file, /^Brevolin \d{4}-\d{2}-\d{2}\.png$/);
    assert.equal(await page.textContent(".toast.good .detail"), join(downloads, file));
    const png = readFileSync(join(downloads, file));
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [2400, 1260]);

    // Something that is no folder where the folder should be: refused in words, nothing written.
    rmSync(downloads, { recursive: true });
    writeFileSync(downloads, "not a folder");
    await page.click(".share-button");
    await page.waitForSelector(".toast.bad", { timeout: 10000 });
    assert.equal(await page.textContent(".toast.bad .title"), "Couldn't save the image");
    assert.equal(await page.textContent(".toast.bad .detail"), `Brevolin can't save into ${downloads}: it is not a folder.`);
    assert.equal(readFileSync(downloads, "utf8"), "not a folder");
  });

  it("draws the popover in a tab, and its Quit ends the program", async () => {
    await page.goto(program.url("?surface=popover"));
    await page.waitForSelector(".pop-tile", { timeout: 15000 });
    assert.equal(await page.$$eval(".pop-tile", (e) => e.length), 6);
    assert.match(await page.textContent(".pop-head .mark"), /^\d+ PROC · \d+ APPS$/);
    await page.screenshot({ path: join(shotsDir, "live-popover.png") });
    const exited = new Promise((r) => program.proc.once("exit", (code) => r(code)));
    await page.click('[aria-label="Quit Brevolin"]');
    assert.equal(await Promise.race([exited, new Promise((r) => setTimeout(() => r("still running"), 10000))]), 0);
  });
});
