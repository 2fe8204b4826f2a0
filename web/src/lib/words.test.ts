import { describe, expect, it } from "vitest";
import { osName, settingsPath, shortcut } from "./words";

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
});
