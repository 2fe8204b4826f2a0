import { describe, expect, it } from "vitest";
import { keyAction, menuAction } from "./keys";
import { visibleRoutes, routeLabel } from "./routes";

const screen = { width: 1920, scale: 1 };
const k = (key: string, mods: { meta?: boolean; ctrl?: boolean } = { meta: true }) => ({ key, metaKey: !!mods.meta, ctrlKey: !!mods.ctrl });

describe("keys", () => {
  it("counts visible routes in table order", () => {
    expect(keyAction(k("1"), "auto", ["cpu", "memory"], screen)).toEqual({ type: "go", route: "overview" });
    expect(keyAction(k("2"), "auto", ["cpu", "memory"], screen)).toEqual({ type: "go", route: "disk" });
    const five = ["cpu", "memory", "disk", "network", "gpu"];
    expect(visibleRoutes(five)).toHaveLength(8);
    expect(keyAction(k("9"), "auto", five, screen)).toEqual({ type: "none" });
  });
  it("takes Ctrl as Command", () => {
    expect(keyAction(k("2", { ctrl: true }), "auto", [], screen)).toEqual({ type: "go", route: "cpu" });
    expect(keyAction(k(",", { ctrl: true }), "auto", [], screen)).toEqual({ type: "go", route: "settings" });
    expect(keyAction(k("s", { ctrl: true }), "auto", [], screen)).toEqual({ type: "toggle-sidebar" });
    expect(keyAction(k("\\"), "auto", [], screen)).toEqual({ type: "toggle-sidebar" });
    expect(keyAction(k("2", {}), "auto", [], screen)).toBeNull();
    expect(keyAction(k("s"), "auto", [], screen)).toBeNull(); // Command alone with s saves nothing here
  });
  it("saves a text size only when it changes", () => {
    expect(keyAction(k("="), "150", [], screen)).toEqual({ type: "none" });
    expect(keyAction(k("0"), "auto", [], screen)).toEqual({ type: "none" });
    expect(keyAction(k("+"), "auto", [], screen)).toEqual({ type: "text-size", size: "150" });
    expect(keyAction(k("-"), "100", [], screen)).toEqual({ type: "text-size", size: "85" });
  });
});

describe("menu", () => {
  it.each([
    ["zoom-in", { type: "text-size", size: "150" }], ["zoom-reset", { type: "none" }], ["sidebar", { type: "toggle-sidebar" }],
    ["whatsnew", { type: "whatsnew" }], ["go:history", { type: "go", route: "history" }], ["other", null], [42, null],
  ])("%s", (payload, want) => expect(menuAction(payload, "auto", screen)).toEqual(want));
  it("labels", () => expect([routeLabel("history"), routeLabel("nope"), routeLabel("constructor")]).toEqual(["Timeline", "", ""]));
});
