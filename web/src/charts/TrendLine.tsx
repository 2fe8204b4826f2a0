import { trendPath } from "./chartMath";
import { palette } from "./palette";

export function TrendLine({ values, color = palette.one, height = 18, max }: { values: number[]; color?: string; height?: number; max?: number }) {
  if (values.length < 2) return <div style={{ height }} />;
  return (
    <svg viewBox={`0 0 100 ${height}`} preserveAspectRatio="none" width="100%" height={height} aria-hidden style={{ display: "block" }}>
      <path d={trendPath(values, height, max)} fill="none" stroke={color} strokeWidth={1.5} vectorEffect="non-scaling-stroke" strokeLinejoin="round" strokeLinecap="round" />
    </svg>
  );
}
