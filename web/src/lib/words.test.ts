import { describe, expect, it } from "vitest";
import { osName, shortcut } from "./words";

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
});
