import { describe, expect, it } from "vitest";
import { explainProcess, explanations } from "./explainProcess";

describe("explainProcess", () => {
  it.each([
    ["Google Chrome Helper (Renderer)", "One tab, window or extension of Google Chrome."],
    ["Google Chrome Helper", "Background work for Google Chrome."],
    ["Slack Helper (GPU)", "Graphics for Slack."],
    ["mdworker_shared", "Spotlight reading files to index them."],
    ["mdworker_other", "Spotlight reading files to index them."],
    ["XPROTECT_thing", "Apple's built-in malware scanner."],
    ["kernel_task", "Linux itself. High CPU here usually means it's holding the chip back to cool it down."],
    ["$& $' Helper", "Background work for $& $'."],
    ["launchd", "Starts and looks after every other process on your computer."],
  ])("%s", (name, want) => expect(explainProcess(name)).toBe(want));

  it("names the OS as the program does", () => {
    expect(explainProcess("softwareupdated", "Debian GNU/Linux")).toBe("Checks for and downloads Debian GNU/Linux updates.");
    expect(explainProcess("kernel_task", "$& OS")?.startsWith("$& OS itself.")).toBe(true);
  });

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
