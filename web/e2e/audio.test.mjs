// The Audio page: in the demo, and served by the program against a PulseAudio server of the
// test's own with paplay playing a tone (skipped without a built program or pulseaudio).
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { openBrowser, serveDist, shotsDir } from "./browser.mjs";

mkdirSync(shotsDir, { recursive: true });
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function until(fn, ms, what) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

// The page scrolls inside its body: one picture of the top, one of the bottom.
async function shots(page, name) {
  await page.mouse.move(0, 0);
  await page.$eval(".page-body", (e) => e.scrollTo(0, 0));
  await page.screenshot({ path: join(shotsDir, `${name}.png`) });
  await page.$eval(".page-body", (e) => e.scrollTo(0, e.scrollHeight));
  await page.screenshot({ path: join(shotsDir, `${name}-end.png`) });
}

describe("audio page in the demo", () => {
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

  it("shows the devices, the apps and the microphone banner, and sends changes", async () => {
    await page.goto(`${srv.base}/index.html?surface=window&route=audio`);
    await page.waitForSelector(".audio-stats");
    assert.equal(await page.textContent(".page-header h1"), "Audio");
    assert.match(await page.textContent(".audio-stats"), /Built-in Audio Analog Stereo/);
    assert.match(await page.textContent(".audio-stats"), /Firefox, Spotify playing/);
    assert.match(await page.textContent(".audio-banner.ember"), /Zoom is using the Built-in Audio Microphone right now\./);
    assert.match(await page.textContent('[data-key="spotify"]'), /held at your level/);
    const slider = page.getByRole("slider", { name: "Firefox loudness" });
    await slider.focus();
    await page.keyboard.press("Home");
    await page.keyboard.press("Shift+ArrowRight");
    assert.equal(await slider.getAttribute("aria-valuenow"), "10");
    await sleep(1700);  // a poll answers: the held value and the demo agree
    assert.equal(await slider.getAttribute("aria-valuenow"), "10");
    assert.match(await page.textContent('[data-key="firefox"] .pct'), /^10%$/);
    await page.hover(".audio-row:has-text('WH-1000XM4') >> nth=0");
    await page.click("button:has-text('Switch to this') >> nth=0");
    await until(async () => (await page.textContent(".audio-stats")).includes("WH-1000XM4"), 5000, "new default");
    assert.match(await page.textContent(".audio-list >> nth=1"), /Volume set on the device/);
    await shots(page, "audio-dark");
    await page.goto(`${srv.base}/index.html?surface=window&route=audio&theme=light`);
    await page.waitForSelector(".audio-stats");
    await shots(page, "audio-light");
    assert.deepEqual(b.errors, []);
  });
});

const bin = [process.env.BREVOLIN_BIN, resolve("../build/default/brevolin"), resolve("../build/asan/brevolin")].find((p) => p && existsSync(p));
const hasPulse = (() => {
  try {
    execFileSync("sh", ["-c", "command -v pulseaudio && command -v paplay && command -v pactl"], { stdio: "ignore" });
    return true;
  } catch {
    return false;
  }
})();

const freePort = () => new Promise((res) => {
  const s = createServer().listen(0, "127.0.0.1", () => {
    const { port } = s.address();
    s.close(() => res(port));
  });
});

function tone(path) {
  const rate = 8000, samples = rate * 60, data = Buffer.alloc(samples * 2);
  for (let i = 0; i < samples; i++) data.writeInt16LE(Math.round(2000 * Math.sin(i * 0.3454)), i * 2);
  const h = Buffer.alloc(44);
  h.write("RIFF", 0); h.writeUInt32LE(36 + data.length, 4); h.write("WAVEfmt ", 8); h.writeUInt32LE(16, 16);
  h.writeUInt16LE(1, 20); h.writeUInt16LE(1, 22); h.writeUInt32LE(rate, 24); h.writeUInt32LE(rate * 2, 28);
  h.writeUInt16LE(2, 32); h.writeUInt16LE(16, 34); h.write("data", 36); h.writeUInt32LE(data.length, 40);
  writeFileSync(path, Buffer.concat([h, data]));
}

describe("audio page on a real sound server", { skip: !bin ? "no built brevolin" : !hasPulse ? "no pulseaudio" : false }, () => {
  let root, server, player, proc, bridge, b, page, output = "";
  const address = () => `unix:${join(root, "native")}`;
  const pactl = (...args) => JSON.parse(execFileSync("pactl", ["-f", "json", ...args], { env: { ...process.env, PULSE_SERVER: address() } }).toString());
  const toneVolume = () => {
    const s = pactl("list", "sink-inputs").find((i) => i.properties["application.id"] === "org.example.Tone");
    return s ? Object.values(s.volume)[0].value : null;
  };

  before(async () => {
    root = mkdtempSync(join(tmpdir(), "brevolin-audio-"));
    writeFileSync(join(root, "server.pa"), [
      `load-module module-native-protocol-unix auth-anonymous=1 socket=${join(root, "native")}`,
      "load-module module-null-sink sink_name=one sink_properties=device.description=Speakers",
      "load-module module-null-sink sink_name=two sink_properties=device.description=Headphones",
      "load-module module-null-source source_name=mic", ""].join("\n"));
    server = spawn("pulseaudio", ["--daemonize=no", "-n", "-F", join(root, "server.pa"), "--exit-idle-time=-1", "--use-pid-file=no", "--disable-shm=yes"], {
      env: { ...process.env, HOME: root, XDG_RUNTIME_DIR: root, PULSE_RUNTIME_PATH: join(root, "rt"), DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(root, "no-bus")}`, DISPLAY: "" },
      stdio: "ignore",
    });
    await until(() => { try { pactl("info"); return true; } catch { return false; } }, 30000, "pulseaudio");
    tone(join(root, "tone.wav"));
    player = spawn("paplay", [join(root, "tone.wav")], { env: { ...process.env, PULSE_SERVER: address(), PULSE_PROP: "application.id=org.example.Tone" }, stdio: "ignore" });
    await until(() => toneVolume() !== null, 10000, "paplay's stream");

    const home = join(root, "home"), runtime = join(root, "run");
    mkdirSync(home);
    mkdirSync(runtime);
    proc = spawn(bin, ["--web"], {
      env: { ...process.env, HOME: home, XDG_RUNTIME_DIR: runtime, XDG_CONFIG_HOME: join(home, ".config"), XDG_DATA_HOME: join(home, ".local/share"), BREVOLIN_PORT: String(await freePort()),
        BREVOLIN_WINDOW: "1", DISPLAY: "", WAYLAND_DISPLAY: "", PULSE_SERVER: address() },
      stdio: ["ignore", "pipe", "pipe"],
    });
    proc.stdout.on("data", (d) => (output += d));
    proc.stderr.on("data", (d) => (output += d));
    const file = join(runtime, "app.brevolin.desktop", "bridge.json");
    await until(() => existsSync(file) && readFileSync(file, "utf8").includes("token"), 15000, "bridge.json");
    bridge = JSON.parse(readFileSync(file, "utf8"));
    b = await openBrowser();
    page = b.page;
  });

  after(async () => {
    await b?.close();
    if (proc && proc.exitCode === null) proc.kill("SIGKILL");
    player?.kill("SIGKILL");
    server?.kill("SIGKILL");
    rmSync(root, { recursive: true, force: true });
  });

  it("shows the playing app and the devices, and its slider sets the app's volume until Brevolin quits", async () => {
    await page.goto(`http://127.0.0.1:${bridge.port}/index.html?surface=window&route=audio#token=${bridge.token}`);
    // A fresh home: Welcome comes once the settings do (the page behind it may be drawn first).
    await page.waitForSelector(".welcome-screen", { timeout: 15000 });
    await page.click("button:has-text('Get started')");
    await page.click('[data-route="audio"]');
    const row = await page.waitForSelector('[data-key="org.example.Tone"]', { timeout: 15000 });
    assert.match(await row.textContent(), /paplay/);
    assert.match(await row.textContent(), /Playing now/);
    assert.match(await page.textContent(".audio-stats"), /Speakers/);
    assert.match(await page.textContent(".audio-list >> nth=1"), /Headphones/);
    const slider = page.getByRole("slider", { name: "paplay loudness" });
    await slider.focus();
    await page.keyboard.press("Home");
    await page.keyboard.press("End");
    for (let i = 0; i < 25; i++) await page.keyboard.press("ArrowLeft");  // 50 %
    await until(() => toneVolume() === 41285, 15000, "the tone at half its loudness");
    await until(async () => /held at your level/.test(await row.textContent()), 15000, "the app shown as held");
    await shots(page, "audio-live");
    // Opened again, the page shows the level the program kept.
    await page.goto(`http://127.0.0.1:${bridge.port}/index.html?surface=window&route=audio#token=${bridge.token}`);
    await page.waitForSelector('[data-key="org.example.Tone"]', { timeout: 15000 });
    assert.equal(await page.getByRole("slider", { name: "paplay loudness" }).getAttribute("aria-valuenow"), "50");
    proc.kill("SIGTERM");
    await new Promise((r) => { proc.once("exit", r); setTimeout(r, 10000); });
    assert.equal(toneVolume(), 65536, `program said:\n${output}`);
  });
});
