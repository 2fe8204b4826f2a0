// The Agents page against the running program, in a private process namespace: a fixture home
// with a live coding-agent session, a forgotten one and two servers whose session is gone, all
// real child processes. Closing the forgotten session and cleaning up the servers end them.
// The program's clock runs two days ahead, so the new processes count as old. Skipped without a
// built program, without faketime or where no private process namespace can be made.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { openBrowser, shotsDir } from "./browser.mjs";
import { freePort, giveToTestUser, programPath as bin, testUser, until } from "./program.mjs";

const preload = ["/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1", "/usr/lib/aarch64-linux-gnu/faketime/libfaketimeMT.so.1"].find(existsSync);
const AHEAD_MS = 2 * 86_400_000;

// The fixture processes must stay a user's own (root's count as the OS's): root makes the
// namespace directly and its first process becomes the test user; anyone else makes it through
// a user namespace that maps them to themselves, where allowed.
function sandboxArgs() {
  const base = ["--pid", "--fork", "--mount-proc", "--kill-child"];
  const args = testUser
    ? [...base, "setpriv", `--reuid=${testUser.uid}`, `--regid=${testUser.gid}`, "--clear-groups", "--pdeathsig", "keep"]
    : ["--user", "--map-current-user", ...base];
  return spawnSync("unshare", [...args, "true"], { stdio: "ignore" }).status === 0 ? args : null;
}
const sandbox = bin && preload ? sandboxArgs() : null;
const skip = !bin ? "no built brevolin" : !preload ? "faketime is not installed" : !sandbox ? "no private process namespace here" : false;

// Whether a process with this exact command line runs anywhere on the machine.
function running(argv) {
  const want = argv.join("\0") + "\0";
  for (const d of readdirSync("/proc")) {
    if (!/^\d+$/.test(d)) continue;
    try {
      if (readFileSync(`/proc/${d}/cmdline`, "utf8") === want) return true;
    } catch {}
  }
  return false;
}

describe("Agents against the running program", { skip }, () => {
  let proc, home, runtime, work, b, page, output = "";
  const childSleep = `1800.${process.pid}${Date.now() % 1000}`;
  const exits = () => (existsSync(join(work, "exits.log")) ? readFileSync(join(work, "exits.log"), "utf8") : "");

  before(async () => {
    home = mkdtempSync(join(tmpdir(), "brevolin-agents-home-"));
    runtime = mkdtempSync(join(tmpdir(), "brevolin-agents-run-"));
    work = mkdtempSync(join(tmpdir(), "brevolin-agents-"));
    for (const dir of [home, runtime, work]) giveToTestUser(dir);
    const port = await freePort();
    // Root's PATH may lead to a Python the test user cannot run; the system's is theirs too.
    const python = testUser ? "/usr/bin/python3" : "python3";
    proc = spawn("unshare", [...sandbox, python, resolve("e2e/agentsSandbox.py"), work, bin, "--web"], {
      env: {
        ...process.env, HOME: home, XDG_RUNTIME_DIR: runtime, XDG_CONFIG_HOME: join(home, ".config"), XDG_DATA_HOME: join(home, ".local/share"),
        BREVOLIN_PORT: String(port), BREVOLIN_WINDOW: "1", DISPLAY: "", WAYLAND_DISPLAY: "", CHILD_SLEEP: childSleep,
        CLOCK_PRELOAD: preload, FAKETIME: "+2d", FAKETIME_DONT_FAKE_MONOTONIC: "1", AHEAD_MS: String(AHEAD_MS),
        ASAN_OPTIONS: "verify_asan_link_order=0",
      },
      stdio: ["ignore", "pipe", "pipe"],
    });
    proc.stdout.on("data", (d) => (output += d));
    proc.stderr.on("data", (d) => (output += d));
    const file = join(runtime, "app.brevolin.desktop", "bridge.json");
    await until(() => existsSync(file) && readFileSync(file, "utf8").includes("token"), 20000, "bridge.json");
    const bridge = JSON.parse(readFileSync(file, "utf8"));
    // Past Welcome before the page opens, so it starts on the Agents page.
    const invoke = async (name, args = {}) =>
      (await fetch(`http://127.0.0.1:${bridge.port}/api/invoke/${name}`, {
        method: "POST", headers: { "Content-Type": "application/json", "X-Brevolin-Token": bridge.token }, body: JSON.stringify(args),
      })).json();
    const { value: config } = await invoke("get_config");
    // Past Welcome and What's new too: the version seen is the one running.
    const seenVersion = (await invoke("update_state")).value?.current ?? "";
    assert.equal((await invoke("set_config", { config: { ...config, onboarded: true, seenVersion } })).ok, true);
    await invoke("take_route"); // the first start's "welcome", collected here instead of by the page
    b = await openBrowser();
    page = b.page;
    page.on("console", (m) => m.type() === "error" && b.errors.push(m.text()));
    await page.goto(`http://127.0.0.1:${bridge.port}/index.html?surface=window&route=ai#token=${bridge.token}`);
  });

  after(async () => {
    await b?.close();
    if (proc && proc.exitCode === null) {
      // unshare ignores SIGTERM while it waits; once it is killed, --kill-child ends the namespace.
      proc.kill("SIGKILL");
      await new Promise((r) => { proc.once("exit", r); setTimeout(r, 5000); });
    }
    for (const d of [home, runtime, work]) if (d) rmSync(d, { recursive: true, force: true });
  });

  it("shows the live session in use, the forgotten one and what sessions left behind", async () => {
    await page.waitForSelector('[data-session="claude-code:bbbbbbbb-forgotten"] .btn.primary', { timeout: 20000 });
    await page.waitForSelector(".left-behind .lb-row:nth-child(2)", { timeout: 20000 });
    const stats = await page.$$eval(".agent-stats .stat", (cells) => cells.map((c) => [c.querySelector(".mark").textContent, c.querySelector(".value b").textContent]));
    assert.deepEqual(stats.slice(0, 3).map((s) => s[0]), ["Running", "Held by agents", "Forgotten"]);
    assert.equal(stats[0][1], "2");
    assert.equal(stats[2][1], "1");
    assert.match(await page.textContent(".lb-heading"), /^2 processes whose session is gone$/);
    assert.deepEqual(await page.$$eval(".lb-row > :nth-child(3)", (e) => e.map((x) => /^:\d+$/.test(x.textContent))), [true, true]);

    const live = '[data-session="claude-code:aaaaaaaa-live"]';
    assert.equal(await page.textContent(`${live} .tag`), "Working");
    assert.match(await page.textContent(`${live} .sc-meta`), /Claude Code.*brevolin.*main.*via cli/);
    // 1,200 input, 3,400 output and 56,000 cache-read tokens at $3, $15 and $0.30 a million.
    assert.match(await page.textContent(`${live} .sc-figures`), /Est\. cost\$0\.07/);
    assert.equal(await page.$(`${live} .btn.primary`), null, "a session in use has no Close button");
    const forgotten = '[data-session="claude-code:bbbbbbbb-forgotten"]';
    assert.equal(await page.textContent(`${forgotten} .tag`), "Forgotten");
    assert.match(await page.textContent(`${forgotten} .btn.primary`), /^Close · \d/);
    await page.click(`${forgotten} .sc-toggle`);
    assert.match(await page.textContent(`${forgotten} .sc-procs`), /sleep/);
    await page.screenshot({ path: join(shotsDir, "agents-live.png") });
    assert.ok(running(["sleep", childSleep]));
  });

  it("closes the forgotten session: its process and its child end", async () => {
    await page.click('[data-session="claude-code:bbbbbbbb-forgotten"] .btn.primary');
    await page.waitForSelector(".dialog .expected", { timeout: 10000 });
    await page.keyboard.press("Enter");
    await page.waitForSelector(".toast", { timeout: 30000 });
    // The toast may be an earlier one still in sight; perform itself waits up to about 10 s.
    const toast = await page.textContent(".toast");
    await until(() => /^forgotten -15$/m.test(exits()), 15000,
      `the session's process to end (the toast said "${toast}"; the processes that ended: ${JSON.stringify(exits())}; the program said:\n${output.slice(-2000)})`);
    assert.equal(running(["sleep", childSleep]), false);
    assert.doesNotMatch(exits(), /^live /m);
    // Its session file stays behind: the card turns into a leftover entry without Close.
    await page.waitForFunction(() => document.querySelector('[data-session="claude-code:bbbbbbbb-forgotten"] .tag')?.textContent === "Leftover", null, { timeout: 20000 });
    assert.equal(await page.$('[data-session="claude-code:bbbbbbbb-forgotten"] .btn.primary'), null);
  });

  it("cleans up what sessions left behind", async () => {
    await page.click(".lb-clean");
    await page.waitForSelector(".dialog .expected", { timeout: 10000 });
    await page.keyboard.press("Enter");
    await page.waitForSelector(".toast >> nth=1", { timeout: 30000 });
    await until(() => /^orphan-a -15$/m.test(exits()) && /^orphan-b -15$/m.test(exits()), 5000, "both servers to end");
    await page.waitForSelector(".left-behind", { state: "detached", timeout: 20000 });
    assert.doesNotMatch(exits(), /^live /m);
    assert.deepEqual(b.errors, [], `page errors; program said:\n${output}`);
  });
});
