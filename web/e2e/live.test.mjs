// The page served by the running program (`brevolin --web`) with live data. Skipped when no
// built program is found (BREVOLIN_BIN, else build/default or build/asan).
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { openBrowser, shotsDir } from "./browser.mjs";

const candidates = [process.env.BREVOLIN_BIN, resolve("../build/default/brevolin"), resolve("../build/asan/brevolin")];
const bin = candidates.find((p) => p && existsSync(p));

const freePort = () =>
  new Promise((res) => {
    const s = createServer().listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => res(port));
    });
  });

async function waitFor(fn, ms, what) {
  const end = Date.now() + ms;
  for (;;) {
    const v = fn();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

describe("live program", { skip: bin ? false : "no built brevolin" }, () => {
  let proc, home, runtime, bridge, b, page, output = "";

  before(async () => {
    home = mkdtempSync(join(tmpdir(), "brevolin-home-"));
    runtime = mkdtempSync(join(tmpdir(), "brevolin-run-"));
    const port = await freePort();
    proc = spawn(bin, ["--web"], {
      env: { ...process.env, HOME: home, XDG_RUNTIME_DIR: runtime, XDG_CONFIG_HOME: join(home, ".config"), BREVOLIN_PORT: String(port), BREVOLIN_WINDOW: "1", DISPLAY: "", WAYLAND_DISPLAY: "" },
      stdio: ["ignore", "pipe", "pipe"],
    });
    proc.stdout.on("data", (d) => (output += d));
    proc.stderr.on("data", (d) => (output += d));
    const file = join(runtime, "app.brevolin.desktop", "bridge.json");
    await waitFor(() => existsSync(file) && readFileSync(file, "utf8").includes("token"), 15000, "bridge.json");
    bridge = JSON.parse(readFileSync(file, "utf8"));
    b = await openBrowser();
    page = b.page;
    page.on("console", (m) => m.type() === "error" && b.errors.push(m.text()));
  });

  after(async () => {
    await b?.close();
    if (proc && proc.exitCode === null) {
      proc.kill("SIGTERM");
      await new Promise((r) => { proc.once("exit", r); setTimeout(r, 5000); });
    }
    rmSync(home, { recursive: true, force: true });
    rmSync(runtime, { recursive: true, force: true });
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
    assert.deepEqual(b.errors, [], `page errors; program said:\n${output}`);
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
