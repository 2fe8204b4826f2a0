// The two columns every hog table can use, and the formatting they share with the process rows.
import { useMemo } from "react";
import { formatBytes, formatCpu } from "../format/format";
import type { Column } from "../lib/hogRows";
import { useStore } from "../store/StoreProvider";

export interface CpuText { (percentOfOneCore: number): string }

// The CPU text for the user's scale and this machine's cores (8 until the facts arrive).
export function useCpuText(): CpuText {
  const { config, machine } = useStore();
  const scale = config?.cpuScale ?? "mac";
  const cores = machine?.cores ?? 8;
  return useMemo(() => (v: number) => formatCpu(v, scale, cores), [scale, cores]);
}

// What a percent of one core is divided by to read on the user's scale.
export function useCpuDivisor(): number {
  const { config, machine } = useStore();
  return (config?.cpuScale ?? "mac") === "core" ? 1 : Math.max(1, machine?.cores ?? 8);
}

export const memoryText = (bytes: number, approximate: boolean) => `${approximate ? "≈ " : ""}${formatBytes(bytes)}`;

export function useStandardColumns(): { cpu: Column; ram: Column } {
  const cpuText = useCpuText();
  return useMemo(
    () => ({
      cpu: { key: "cpu", label: "CPU", value: (g) => g.cpu, render: (g) => cpuText(g.cpu), color: "bar", width: 84 },
      ram: { key: "memory", label: "RAM", value: (g) => g.memory, render: (g) => memoryText(g.memory, g.approximate), color: "bar", width: 96 },
    }),
    [cpuText],
  );
}
