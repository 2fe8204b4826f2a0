import { describe, expect, it } from "vitest";
import { explainProcess } from "../explain/explainProcess";
import { compressedIs, osName, settingsPath, shortcut, versionLine } from "./words";

describe("words", () => {
  it.each([
    [undefined, "Linux"],
    [[], "Linux"],
    [[{ id: "system", name: "" }], "Linux"],
    [[{ id: "app.x", name: "X" }, { id: "system", name: "Debian GNU/Linux" }], "Debian GNU/Linux"],
  ])("osName(%j) = %s", (groups, want) => {
    expect(osName(groups)).toBe(want);
  });

  it("prints shortcuts as Linux menus do", () => {
    expect(shortcut(",")).toBe("Ctrl+,");
    expect(shortcut("S", { shift: true })).toBe("Ctrl+Shift+S");
  });

  it("names places in the settings app", () => {
    expect(settingsPath("Privacy", "Microphone")).toBe("Settings \u203a Privacy \u203a Microphone");
  });

  it("says what RAM's figures are on Linux", () => {
    expect(compressedIs(0)).toBe("none");
    expect(compressedIs(512)).toBe("zram/zswap");
  });

  it("names no program of another OS for a shell", () => {
    for (const shell of ["bash", "zsh"]) expect(explainProcess(shell)).not.toMatch(/Terminal/);
  });

  it("says a version was updated to only when there was an earlier one", () => {
    expect(versionLine("1.1.0", "1.0.9")).toBe("Updated to 1.1.0. Here's what you'll notice.");
    expect(versionLine("1.1.0", "")).toBe("This is Brevolin 1.1.0. Here's what you'll notice.");
  });
});
