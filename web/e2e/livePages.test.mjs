// The running program (`brevolin --web`) with a fresh home: first run, settings that persist and
// apply, freeing a real port, and the pages of a machine without Bluetooth. Skipped when no
// built program is found (BREVOLIN_BIN, else build/default or build/asan).
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { openBrowser, shotsDir } from "./browser.mjs";
import { asTestUser, freePort, giveToTestUser, programPath, startProgram, until } from "./program.mjs";

const readJson = (file) => {
  try {
    return JSON.parse(readFileSync(file, "utf8"));
  } catch {
    return null;
  }
};

describe("live pages", { skip: programPath ? false : "no built brevolin" }, () => {
  let program, b, page, server, supportDir;
  const config = () => readJson(join(supportDir, "config.json")) ?? {};
  const invoke = (name, args) => program.invoke(name, args);
  const shoot = async (name) => {
    for (const theme of ["dark", "light"]) {
      await page.evaluate((t) => document.documentElement.setAttribute("data-theme", t), theme);
      await page.screenshot({ path: join(shotsDir, `live-${name}-${theme}.png`) });
    }
  };
  const go = async (route) => {
    await page.click(`[data-route="${route}"]`);
    await page.waitForTimeout(100);
  };
  const openWindow = async () => {
    await page.goto(program.url("?surface=window"));
  };

  before(async () => {
    mkdirSync(shotsDir, { recursive: true });
    program = await startProgram();
    supportDir = (await invoke("machine")).value.supportDir;
    b = await openBrowser();
    page = b.page;
    page.on("console", (m) => m.type() === "error" && b.errors.push(m.text()));
  });

  after(async () => {
    await b?.close();
    server?.kill("SIGKILL");
    await program?.stop();
  });

  it("starts on Welcome and ends the first run with Get started", async () => {
    await openWindow();
    await page.waitForSelector(".welcome-screen", { timeout: 10000 });
    await shoot("welcome");
    const status = await invoke("update_state");
    await page.click("button:has-text('Get started')");
    await page.waitForSelector(".window-shell");
    assert.equal(await page.textContent(".page-header h1"), "Pulse");
    if (status.ok) {
      await until(() => config().onboarded === true, 5000, "onboarded in config.json");
      assert.equal(config().seenVersion, status.value.current);
      await page.reload();
      await page.waitForSelector(".nav-item .value", { timeout: 15000 });
      await page.waitForTimeout(800);
      assert.equal(await page.$(".welcome-screen"), null);
      assert.equal(await page.$(".whatsnew"), null);
    } else {
      // Without the version nothing is saved: the next start shows Welcome again.
      await page.waitForTimeout(500);
      assert.notEqual(config().onboarded, true);
      await page.reload();
      await page.waitForSelector(".welcome-screen", { timeout: 10000 });
      assert.equal((await invoke("set_config", { config: { ...(await invoke("get_config")).value, onboarded: true } })).ok, true);
      await page.reload();
      await page.waitForSelector(".nav-item .value", { timeout: 15000 });
    }
    assert.deepEqual(b.errors, [], `page errors; program said:\n${program.output}`);
  });

  it("keeps and applies settings across a reload", async () => {
    await page.keyboard.press("Control+,");
    await page.waitForSelector(".pref-section");
    await page.click("[role=tab]:has-text('°F')");
    await page.click("[role=tab]:has-text('Light')");
    assert.equal(await page.getAttribute("html", "data-theme"), "light");
    await page.click(".screen[data-route='cpu'] [role=switch]");
    assert.equal(await page.$(".nav [data-route='cpu']"), null);
    // A slider moved step by step ends, on screen and on disk, where it was let go.
    const slider = "[aria-label='In the background']";
    const from = Number(await page.getAttribute(slider, "value"));
    await page.focus(slider);
    for (let i = 0; i < 12; i++) await page.keyboard.press("ArrowRight");
    await until(() => config().idleSecs === from + 12 && config().temperatureUnit === "f" && config().theme === "light", 5000, "saved settings");
    assert.equal(await page.getAttribute(slider, "value"), String(from + 12));
    assert.deepEqual(config().hiddenScreens, ["cpu"]);
    await page.reload();
    await page.waitForSelector(".nav-item .value", { timeout: 15000 });
    assert.equal(await page.getAttribute("html", "data-theme"), "light");
    assert.equal(await page.$(".nav [data-route='cpu']"), null);
    assert.equal(await page.$("[data-tile='cpu']"), null); // nor on Pulse
    await go("settings");
    assert.equal(await page.getAttribute("[role=tab]:has-text('°F')", "aria-selected"), "true");
    await shoot("preferences");
  });

  it("frees a real port end to end", async () => {
    const port = await freePort();
    const project = join(program.home, "shop");
    mkdirSync(project);
    giveToTestUser(project);
    server = spawn("python3", ["-m", "http.server", String(port), "--bind", "127.0.0.1"], asTestUser({ cwd: project, stdio: "ignore" }));
    await go("projects");
    const row = `tr[data-port="${port}"]`;
    await page.waitForSelector(row, { timeout: 20000 });
    assert.equal(await page.textContent(`${row} td:nth-child(3)`), "shop");
    await page.fill(".search-field input", `:${port}`);
    assert.deepEqual(await page.$$eval(".ports-table tbody tr", (rows) => rows.map((r) => r.dataset.port)), [String(port)]);
    await shoot("servers");
    await page.click(`${row} button:has-text('Free port')`);
    await page.waitForSelector(".dialog .expected");
    assert.match(await page.textContent(".dialog .expected"), new RegExp(`Ports freed.*${port}`));
    await page.keyboard.press("Enter");
    await until(() => server.exitCode !== null || server.signalCode !== null, 20000, "the server to stop");
    await page.waitForSelector(".dialog", { state: "detached", timeout: 20000 });
    const log = readJson(join(supportDir, "actions.json"));
    assert.ok(Array.isArray(log) && log.length === 1, JSON.stringify(log));
    const record = Array.isArray(log[0]) ? { kind: log[0][1], target: log[0][2] } : log[0];
    assert.deepEqual([record.kind, record.target], ["stop-port", String(port)]);
    await page.waitForSelector(`${row}`, { state: "detached", timeout: 15000 });
    await go("history");
    // The Timeline's newest line is this action.
    await page.waitForSelector(".timeline-record .summary", { timeout: 15000 });
    assert.match(await page.textContent(".timeline-record .summary"), new RegExp(`port ${port}`));
  });

  it("shows Accessories and Servers on a machine without Bluetooth", async () => {
    await go("accessories");
    const report = (await invoke("bluetooth", { refresh: true })).value;
    if (report.powered === null && report.devices.length === 0) {
      // No adapter answers: no radio "On", no counts of nothing.
      await page.waitForSelector(".empty-state .title", { timeout: 20000 });
      assert.equal(await page.textContent(".empty-state .title"), "No Bluetooth adapter");
      assert.equal(await page.$(".stat-strip"), null);
    } else {
      await page.waitForSelector(".stat-strip", { timeout: 20000 });
      assert.match(await page.textContent(".stat-strip"), /Lowest battery/);
    }
    await shoot("accessories");
    assert.deepEqual(b.errors, [], `page errors; program said:\n${program.output}`);
  });

  it("names this computer and its own OS on every page and in the popover, never another OS", async () => {
    const foreign = /\bMac\b|macOS|Finder|⌘|System Settings|[Mm]enu bar/;
    // Visible text and the words only hovering or a screen reader shows.
    const seen = () => page.evaluate(() => [document.body.innerText,
      ...[...document.querySelectorAll("[title],[aria-label],[placeholder]")].flatMap((e) =>
        ["title", "aria-label", "placeholder"].map((a) => e.getAttribute(a) ?? ""))].join("\n"));
    const routes = await page.$$eval("[data-route]", (els) => [...new Set(els.map((e) => e.dataset.route))]);
    assert.ok(routes.length >= 8, routes.join(", "));
    for (const route of routes) {
      await go(route);
      await page.waitForSelector(".page-header h1");
      await page.waitForTimeout(400);
      assert.doesNotMatch(await seen(), foreign, route);
    }
    // The OS's own processes are one group named after the OS, as the program reads it.
    let osRelease = "";
    try { osRelease = readFileSync("/etc/os-release", "utf8"); } catch { /* none: the program says "Linux" */ }
    const osName = /^NAME="?([^"\n]*)"?$/m.exec(osRelease)?.[1] || "Linux";
    const system = (await invoke("frame")).value?.groups?.find((g) => g.id === "system");
    if (system) assert.equal(system.name, osName);
    await page.goto(program.url("?surface=popover"));
    await page.waitForSelector(".popover:not(.popover-empty)", { timeout: 20000 });
    assert.doesNotMatch(await seen(), foreign, "popover");
    assert.deepEqual(b.errors, [], `page errors; program said:\n${program.output}`);
  });
});
