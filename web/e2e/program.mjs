// The built program for the live end-to-end tests: found, started with its own home and runtime
// folders on a free port, and stopped with those folders removed.
import { execFileSync, spawn } from "node:child_process";
import { chownSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

const candidates = [process.env.BREVOLIN_BIN, resolve("../build/default/brevolin"), resolve("../build/asan/brevolin")];
export const programPath = candidates.find((p) => p && existsSync(p));

// Ownership decides what the program counts as the OS's (every process of root is), so as root
// the program and the servers a test starts for it run as "brevolin-test" (scripts/test.sh makes it).
export const testUser = (() => {
  if (process.getuid?.() !== 0) return null;
  try {
    const id = (flag) => Number(execFileSync("id", [flag, "brevolin-test"], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] }).trim());
    return { uid: id("-u"), gid: id("-g") };
  } catch {
    throw new Error("running as root needs the user brevolin-test (scripts/test.sh creates it: useradd --no-create-home brevolin-test)");
  }
})();

// Spawn options for a child that should be the test user's own (unchanged when not root).
export const asTestUser = (options = {}) => (testUser ? { ...options, uid: testUser.uid, gid: testUser.gid } : options);

// Hands a folder and everything in it to the test user (nothing when not root).
export function giveToTestUser(dir) {
  if (!testUser) return;
  chownSync(dir, testUser.uid, testUser.gid);
  for (const entry of readdirSync(dir, { withFileTypes: true, recursive: true }))
    chownSync(join(entry.parentPath ?? entry.path, entry.name), testUser.uid, testUser.gid);
}

export const freePort = () =>
  new Promise((res) => {
    const s = createServer().listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => res(port));
    });
  });

export async function until(fn, ms, what) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// `brevolin --web` with a fresh home; resolves once its bridge file is written. `again` (a program
// this function started, since ended) starts it anew on the same home, folders and port.
export async function startProgram(again = null) {
  const home = again?.home ?? mkdtempSync(join(tmpdir(), "brevolin-home-"));
  const runtime = again?.runtime ?? mkdtempSync(join(tmpdir(), "brevolin-run-"));
  const port = again?.bridge.port ?? (await freePort());
  giveToTestUser(home);
  giveToTestUser(runtime);
  const proc = spawn(programPath, ["--web"], asTestUser({
    env: {
      ...process.env, HOME: home, XDG_RUNTIME_DIR: runtime, XDG_CONFIG_HOME: join(home, ".config"), XDG_DATA_HOME: join(home, ".local/share"),
      BREVOLIN_PORT: String(port), BREVOLIN_WINDOW: "1", DISPLAY: "", WAYLAND_DISPLAY: "",
    },
    stdio: ["ignore", "pipe", "pipe"],
  }));
  const p = { proc, home, runtime, output: "", bridge: null };
  proc.stdout.on("data", (d) => (p.output += d));
  proc.stderr.on("data", (d) => (p.output += d));
  const file = join(runtime, "app.brevolin.desktop", "bridge.json");
  // After a crash the old file is still there, with the old key.
  const written = () => existsSync(file) && readFileSync(file, "utf8").includes("token") && (!again || !readFileSync(file, "utf8").includes(again.bridge.token));
  await until(written, 45000, "bridge.json");
  p.bridge = JSON.parse(readFileSync(file, "utf8"));
  p.url = (query) => `http://127.0.0.1:${p.bridge.port}/index.html${query}#token=${p.bridge.token}`;
  p.invoke = async (name, args = {}) => {
    const r = await fetch(`http://127.0.0.1:${p.bridge.port}/api/invoke/${name}`, {
      method: "POST", headers: { "Content-Type": "application/json", "X-Brevolin-Token": p.bridge.token }, body: JSON.stringify(args),
    });
    return r.json();
  };
  // Ends the program (SIGKILL: as a crash would) and leaves its folders for a start anew.
  p.end = async (signal = "SIGTERM") => {
    if (proc.exitCode !== null || proc.signalCode !== null) return;
    const ended = new Promise((r) => proc.once("exit", r));
    proc.kill(signal);
    await Promise.race([ended, new Promise((r) => setTimeout(r, 5000))]);
  };
  p.stop = async () => {
    await p.end();
    rmSync(home, { recursive: true, force: true });
    rmSync(runtime, { recursive: true, force: true });
  };
  return p;
}
