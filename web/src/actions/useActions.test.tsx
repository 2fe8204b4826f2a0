// @vitest-environment happy-dom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { expect, it, vi } from "vitest";
import { useActions } from "./ActionsProvider";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

function Probe() {
  useActions();
  return null;
}

it("fails outside the provider with its own words", () => {
  const spy = vi.spyOn(console, "error").mockImplementation(() => {});
  const root = createRoot(document.createElement("div"));
  expect(() => act(() => root.render(<Probe />))).toThrow("useActions outside ActionsProvider");
  spy.mockRestore();
});
