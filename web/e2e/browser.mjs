// Debian's Chromium driven by playwright-core, each run with a fresh profile; never a downloaded browser.
import { chromium } from "playwright-core";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { serve } from "./serve.mjs";

export const CHROMIUM = process.env.BREVOLIN_CHROMIUM ?? "/usr/bin/chromium";
const ARGS = [
  "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
  "--disable-component-update", "--disable-sync",
];

export async function openBrowser(options = {}) {
  const profile = mkdtempSync(join(tmpdir(), "brevolin-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: ARGS,
    viewport: { width: 1240, height: 820 },
    colorScheme: "dark",
    timezoneId: "Europe/London",
    locale: "en-GB",
    ...options,
  });
  const errors = [];
  context.on("page", (p) => p.on("pageerror", (e) => errors.push(e.message)));
  for (const p of context.pages()) p.on("pageerror", (e) => errors.push(e.message));
  return {
    context,
    errors,
    page: context.pages()[0] ?? (await context.newPage()),
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

export async function serveDist() {
  const server = await serve(resolve("dist"));
  return { server, base: `http://127.0.0.1:${server.address().port}` };
}

export const shotsDir = process.env.BREVOLIN_SHOTS ?? join(tmpdir(), "brevolin-shots");

// Records when the page first drew the shell and the first sample, for the timing figures.
export const TIMING_SCRIPT = `
  (() => {
    const marks = (window.__marks = {});
    const seen = () => {
      if (!marks.shell && document.querySelector(".window-shell, .popover")) requestAnimationFrame(() => (marks.shell ??= performance.now()));
      if (!marks.frame && document.querySelector(".nav-item .value, .pop-verdict")) requestAnimationFrame(() => (marks.frame ??= performance.now()));
    };
    new MutationObserver(seen).observe(document, { subtree: true, childList: true });
  })();
`;
