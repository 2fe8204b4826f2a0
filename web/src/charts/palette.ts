export const palette = {
  one: "var(--glacier)",
  two: "var(--indigo)",
  three: "var(--sand)",
  meter: "var(--trace)",
  alert: "var(--ember)",
} as const;

export const RANGES = [
  { value: "5m", label: "5M" },
  { value: "1h", label: "1H" },
  { value: "24h", label: "24H" },
  { value: "7d", label: "7D" },
  { value: "30d", label: "30D" },
] as const;

export type ChartRange = (typeof RANGES)[number]["value"];
export const isDayRange = (r: string) => r === "7d" || r === "30d";
