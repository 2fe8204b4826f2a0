// @vitest-environment happy-dom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { expect, it, vi } from "vitest";

vi.mock("../bridge/api", () => ({ api: { history: async () => [] } }));
const { GraphicsPage } = await import("./GraphicsPage");
const { StoreContext } = await import("../store/StoreProvider");
type Store = import("../store/StoreProvider").Store;
(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

it("without a GPU heads the page once, not with its own title again beside it", async () => {
  const store = { frame: { t: 1, system: { gpu: null }, groups: [] }, live: [] } as unknown as Store;
  const el = document.createElement("div");
  const root = createRoot(el);
  await act(async () => root.render(<StoreContext.Provider value={store}><GraphicsPage go={() => {}} range="5m" setRange={() => {}} /></StoreContext.Provider>));
  expect(el.querySelector(".page-header h1")?.textContent).toBe("Graphics");
  expect(el.querySelector(".page-header .subtitle")).toBeNull();
  expect(el.querySelector(".gpu-none")?.textContent).toBe("This computer does not report GPU statistics.");
  act(() => root.unmount());
});
