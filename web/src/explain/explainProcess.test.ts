import { describe, expect, it } from "vitest";
import { MACOS_NAME } from "../lib/words";
import { explainProcess, explanations } from "./explainProcess";

describe("explainProcess", () => {
  it.each([
    ["Google Chrome Helper (Renderer)", "One tab, window or extension of Google Chrome."],
    ["Google Chrome Helper", "Background work for Google Chrome."],
    ["Slack Helper (GPU)", "Graphics for Slack."],
    ["$& $' Helper", "Background work for $& $'."],
    ["node", "A Node.js program: often a dev server, build tool or MCP server."],
    ["systemd", "Starts and looks after every other process on your computer."],
  ])("%s", (name, want) => expect(explainProcess(name, "Debian GNU/Linux")).toBe(want));

  it.each([
    ["mdworker_shared", "Spotlight reading files to index them."],
    ["mdworker_other", "Spotlight reading files to index them."],
    ["XPROTECT_thing", "Apple's built-in malware scanner."],
    ["kernel_task", "macOS itself. High CPU here usually means it's holding the chip back to cool it down."],
    ["launchd", "Starts and looks after every other process on your computer."],
    ["bird", "iCloud Drive keeping your files in sync."],
    ["softwareupdated", "Checks for and downloads macOS updates."],
  ])("%s on macOS", (name, want) => expect(explainProcess(name, MACOS_NAME)).toBe(want));

  // The same short names are other programs here: bird is a routing daemon, not a cloud drive.
  it.each(["bird", "deleted", "logd", "configd", "kernel_task", "mdworker_other", "XPROTECT_thing", "com.apple.Safari"])(
    "%s is left unexplained beside macOS",
    (name) => expect(explainProcess(name, "Debian GNU/Linux")).toBeNull(),
  );

  it.each(["Helper", "constructor", "__proto__", "toString", "python3.12", "finder"])("%s has none", (name) =>
    expect(explainProcess(name)).toBeNull(),
  );

  it("keeps every sentence short and plain", () => {
    for (const [name, s] of explanations()) {
      expect(s.replace("{os}", "Linux").length, name).toBeLessThanOrEqual(85);
      expect(s, name).not.toMatch(/\bMac\b|macOS|Finder/);
      expect(s.endsWith("."), name).toBe(true);
    }
  });
});
