import { expect, it, vi } from "vitest";
import { loadIcon } from "./iconCache";

it("asks once per path, shares the pending request and caches failures", async () => {
  const ask = vi.fn(async (p: string) => (p === "/bad" ? Promise.reject(new Error("x")) : "data:image/png;base64,AA"));
  const [a, b] = await Promise.all([loadIcon("/A.app", ask), loadIcon("/A.app", ask)]);
  expect(a).toBe("data:image/png;base64,AA");
  expect(b).toBe(a);
  expect(await loadIcon("/bad", ask)).toBeNull();
  expect(await loadIcon("/bad", ask)).toBeNull();
  expect(ask).toHaveBeenCalledTimes(2);
});
