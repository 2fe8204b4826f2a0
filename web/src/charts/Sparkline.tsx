import { area as d3area, curveMonotoneX, line as d3line } from "d3-shape";
import { sparkBounds } from "./chartMath";
import { useAnimationGate, useGradientId, useWidth } from "./hooks";
import { palette } from "./palette";

export interface SparklineProps {
  values: number[]; color?: string; height?: number; max?: number; baseline?: number; fill?: boolean; end?: boolean;
  accent?: boolean; live?: boolean;
}

export function Sparkline({
  values, color = palette.one, height = 28, max, baseline, fill = true, end = true, accent = false, live = false,
}: SparklineProps) {
  const [ref, width] = useWidth<HTMLDivElement>();
  const id = useGradientId("spark");
  const growing = useAnimationGate(null, 900);
  if (values.length < 2) return <div style={{ height }} />;
  const [bottom, top] = sparkBounds(values, max, baseline);
  const m = { top: 4, right: end ? 5 : 1, bottom: 2, left: 1 };
  const w = Math.max(0, width - m.left - m.right);
  const h = Math.max(1, height - m.top - m.bottom);
  const n = values.length;
  const x = (i: number) => m.left + (i / (n - 1)) * w;
  const y = (val: number) => {
    const c = Number.isFinite(val) ? Math.min(top, Math.max(bottom, val)) : bottom;
    return m.top + h - ((c - bottom) / (top - bottom)) * h;
  };
  const lineD = d3line<number>().x((_, i) => x(i)).y((d) => y(d)).curve(curveMonotoneX)(values) ?? "";
  const areaD = d3area<number>().x((_, i) => x(i)).y0(m.top + h).y1((d) => y(d)).curve(curveMonotoneX)(values) ?? "";
  const dotColor = accent ? "var(--ember)" : color;
  return (
    <div ref={ref} style={{ height }}>
      {width > 0 && (
        <svg width={width} height={height} className={growing ? "spark-grow" : undefined} aria-hidden>
          <defs>
            <linearGradient id={id} x1="0" y1="0" x2="0" y2="1">
              <stop offset="0%" stopColor={color} stopOpacity={0.32} />
              <stop offset="100%" stopColor={color} stopOpacity={0} />
            </linearGradient>
          </defs>
          {fill && <path d={areaD} fill={`url(#${id})`} />}
          <path d={lineD} fill="none" stroke={color} strokeWidth={1.75} />
          {end && (
            <>
              {live && <circle cx={x(n - 1)} cy={y(values[n - 1])} r={6} fill={dotColor} opacity={0.18} />}
              <circle cx={x(n - 1)} cy={y(values[n - 1])} r={2.75} fill={dotColor} stroke="var(--panel)" strokeWidth={1.5} />
            </>
          )}
        </svg>
      )}
    </div>
  );
}
