// Ad-hoc screenshots: node e2e/shot.mjs <query> <out.png> [width height]
import { chromium } from "playwright-core";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { serve } from "./serve.mjs";

const [query = "?surface=window", out = "/tmp/shot.png", w = "1240", h = "820"] = process.argv.slice(2);
const server = await serve(resolve("dist"));
const { port } = server.address();
const ctx = await chromium.launchPersistentContext(mkdtempSync(join(tmpdir(), "brevolin-chrome-")), {
  executablePath: "/usr/bin/chromium", headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
  viewport: { width: Number(w), height: Number(h) },
});
const page = ctx.pages()[0] ?? (await ctx.newPage());
page.on("console", (m) => console.log("console:", m.type(), m.text()));
page.on("pageerror", (e) => console.log("pageerror:", e.message));
await page.goto(`http://127.0.0.1:${port}/index.html${query}`);
await page.waitForTimeout(2500);
await page.screenshot({ path: out });
await ctx.close();
server.close();
