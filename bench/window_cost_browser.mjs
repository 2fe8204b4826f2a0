// The browser half of window_cost.sh: Debian's Chromium, headless and without a GPU, shows the
// main window's page of `brevolin --web`. Each line on standard input names a route to show;
// "ready" answers once its page is drawn. "quit" (or the end of the input) closes the browser.
import { createRequire } from "node:module";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { createInterface } from "node:readline";

const require = createRequire(resolve("web/package.json"));
const { chromium } = require("playwright-core");
const [base, token] = process.argv.slice(2);
const profile = mkdtempSync(join(tmpdir(), "brevolin-bench-chromium-"));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: process.env.BREVOLIN_CHROMIUM ?? "/usr/bin/chromium",
  headless: true,
  args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
  viewport: { width: 1240, height: 820 },
  colorScheme: "dark",
});
const page = context.pages()[0] ?? (await context.newPage());
for await (const line of createInterface({ input: process.stdin })) {
  const route = line.trim();
  if (route === "quit") break;
  try {
    await page.goto(`${base}?route=${encodeURIComponent(route)}#token=${token}`);
    await page.waitForSelector(".page-header h1", { timeout: 30000 });
    console.log("ready");
  } catch (e) {
    console.log(String(e).split("\n")[0]);
  }
}
await context.close();
rmSync(profile, { recursive: true, force: true });
