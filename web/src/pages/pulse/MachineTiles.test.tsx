// @vitest-environment happy-dom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { expect, it } from "vitest";
import type { Frame, MachineInfo, SysPoint } from "../../store/types";
import { MemoryTile, ProcessorTile, type TileProps } from "./MachineTiles";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
const GIB = 1024 ** 3;

function summary(tile: (p: TileProps) => React.JSX.Element, frame: Frame, live: SysPoint[]): string {
  const el = document.createElement("div");
  const root = createRoot(el);
  const props: TileProps = {
    frame, live, machine: { cores: 8 } as MachineInfo, go: () => {}, openApp: () => {}, cpuScale: "mac", networkUnit: "bytes", temperatureUnit: "c",
  };
  act(() => root.render(tile(props)));
  const text = el.querySelector(".tsc-summary")?.textContent ?? "";
  act(() => root.unmount());
  return text.replace(/\s+/g, " ");
}

// The points end a sample before the headline, and the headline has a decimal the axis lacks.
it.each([
  ["memory", MemoryTile, { memory: { used: 4.4 * GIB, total: 24 * GIB, pressure: "normal" } }, { memUsed: 3.96 * GIB }, "Peak 4.4 GB"],
  ["processor", ProcessorTile, { cpu: { total: 63.6 } }, { cpu: 40 }, "Peak 64%"],
])("the %s tile's peak is never below its headline", (_, tile, system, point, want) => {
  const frame = { t: 180_000, system, groups: [] } as unknown as Frame;
  const live = [0, 60_000, 120_000].map((t) => ({ t, ...point }) as unknown as SysPoint);
  expect(summary(tile, frame, live)).toContain(want);
});
