// The web host's page without a key it accepts: a tab opened without one, a second tab of the same
// browser let in by the first, and a key the program stopped accepting (it started again).
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { openBrowser, serveDist, shotsDir } from "./browser.mjs";
import { baseConfig, installMockHost } from "./mockHost.mjs";

let srv, b, host;
before(async () => {
  srv = await serveDist();
  b = await openBrowser();
  host = await installMockHost(b.context, "tok-1", {
    frame: () => null,
    get_config: () => baseConfig,
    machine: () => null,
    theme: () => "dark",
    take_route: () => null,
  });
});
after(async () => {
  await b?.close();
  srv?.server.close();
});

const url = (fragment = "") => `${srv.base}/index.html?surface=window${fragment}`;
const requests = () => host.calls.length + host.badRequests.length + host.streams.length + host.refusedStreams;

// Both appearances: the program's own choice (kept from before the session ended) is set aside.
async function shoot(page, name) {
  await page.mouse.move(0, 0);
  await page.evaluate(() => document.documentElement.removeAttribute("data-theme"));
  for (const scheme of ["dark", "light"]) {
    await page.emulateMedia({ colorScheme: scheme });
    await page.screenshot({ path: join(shotsDir, `${name}-${scheme}.png`), animations: "disabled" });
  }
  await page.emulateMedia({ colorScheme: "dark" });
}

describe("the page's key", () => {
  let first, second;

  it("shows a tab opened without a key how to open Brevolin, and asks the program nothing", async () => {
    const lone = b.page;
    await lone.goto(url());
    await lone.waitForSelector(".no-key[data-access='missing']");
    assert.equal(await lone.textContent(".no-key h1"), "This tab isn't connected to Brevolin");
    assert.match(await lone.textContent(".no-key ol"), /run brevolin in a terminal on this computer/);
    assert.equal(await lone.$(".page, .skeleton"), null);
    assert.equal(requests(), 0);
    await lone.click(".no-key button:has-text('Try again')");
    await lone.waitForSelector(".no-key-note");
    assert.equal(await lone.textContent(".no-key-note"), "No other tab of this browser has Brevolin open.");
    await shoot(lone, "no-key");
    assert.equal(requests(), 0);
    await lone.close();
  });

  it("lets a second tab in from the first, without the key in its address", async () => {
    first = await b.context.newPage();
    await first.goto(url("#token=tok-1"));
    await first.waitForSelector(".page[aria-busy='true']");
    second = await b.context.newPage();
    await second.goto(url());
    await second.waitForSelector(".page[aria-busy='true']");
    assert.equal(await second.evaluate(() => location.href), url());
    assert.equal(await second.evaluate(() => sessionStorage.getItem("brevolin.token")), "tok-1");
    assert.deepEqual(host.badRequests, []);
  });

  it("ends the session when the program refuses the key, and stops asking", async () => {
    host.token = "tok-2"; // the program started again with a new key
    for (const page of [first, second]) {
      await page.waitForSelector(".no-key[data-access='ended']");
      assert.equal(await page.textContent(".no-key h1"), "Brevolin has ended this page's session");
      assert.equal(await page.evaluate(() => sessionStorage.getItem("brevolin.token")), null);
    }
    await shoot(first, "session-ended");
    const seen = requests();
    // Longer than the frame poll and the event stream's retry: neither comes back.
    await first.waitForTimeout(3000);
    assert.equal(requests(), seen);
  });

  it("takes a fresh key, by itself, from a tab the program opened since", async () => {
    const fresh = await b.context.newPage();
    await fresh.goto(url("#token=tok-2"));
    await fresh.waitForSelector(".page[aria-busy='true']");
    for (const page of [first, second]) {
      await page.waitForSelector(".page[aria-busy='true']");
      assert.equal(await page.evaluate(() => sessionStorage.getItem("brevolin.token")), "tok-2");
    }
    assert.deepEqual(b.errors, []);
  });
});
