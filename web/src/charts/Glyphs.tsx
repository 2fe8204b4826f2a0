import { Segmented } from "../kit/Button";
import { batteryLit, coreLit } from "./chartMath";
import { palette, RANGES, type ChartRange } from "./palette";
import type { Series } from "./TimeSeriesChart";

export function RangeSwitch({ range, onChange }: { range: string; onChange: (r: ChartRange) => void }) {
  return <Segmented value={range as ChartRange} options={[...RANGES]} onChange={onChange} label="Range" />;
}

export function SeriesLegend({ series }: { series: Series[] }) {
  return (
    <div className="series-legend">
      {series.map((s) => (
        <span key={s.key}>
          <i style={{ background: s.color }} />
          {s.label}
        </span>
      ))}
    </div>
  );
}

export interface Part { key: string; label: string; value: number; color: string; muted?: boolean }

export function CompositionBar({ parts, total, height = 12 }: { parts: Part[]; total: number; height?: number }) {
  const t = Math.max(1, Number.isFinite(total) ? total : 0);
  const shown = parts.filter((p) => Number.isFinite(p.value) && p.value > 0);
  const sum = shown.reduce((a, p) => a + p.value, 0);
  return (
    <div className="composition" style={{ height }}>
      {shown.map((p) => (
        <i key={p.key} title={p.label} style={{ flexBasis: `${(p.value / t) * 100}%`, background: p.muted ? "color-mix(in srgb, var(--ink-3) 30%, transparent)" : p.color }} />
      ))}
      {total > sum && <i style={{ flexBasis: `${((total - sum) / t) * 100}%`, background: "var(--panel-3)" }} />}
    </div>
  );
}

const CELLS = 14;

// With a height the cells grow to fill at least that much (and what their card leaves them);
// without, each is 3 px.
export function CoreBars({ values, efficiency, height }: { values: number[]; efficiency: number; height?: number }) {
  return (
    <div className={`core-bars${height ? " tall" : ""}`} style={height ? { minHeight: height } : undefined}>
      {values.map((val, i) => {
        const lit = coreLit(val, CELLS);
        const name = i < efficiency ? `E${i + 1}` : `P${i - efficiency + 1}`;
        return (
          <div key={i} className="core">
            <div className="cells">
              {Array.from({ length: CELLS }, (_, k) => (
                <i key={k} style={{ background: k < lit ? (k >= CELLS * 0.85 ? palette.alert : palette.one) : "var(--panel-3)" }} />
              ))}
            </div>
            <span className="mark">{name}</span>
          </div>
        );
      })}
    </div>
  );
}

export function BatteryGlyph({ level, charging }: { level: number; charging: boolean }) {
  const lit = batteryLit(level);
  const color = level <= 20 ? palette.alert : charging ? "var(--good)" : palette.meter;
  return (
    <svg width={118} height={26} viewBox="0 0 118 26" role="img" aria-label={`${Math.round(Number.isFinite(level) ? level : 0)}%`}>
      <rect x={0.5} y={0.5} width={111} height={25} rx={5} fill="none" stroke="var(--rule)" />
      {Array.from({ length: 10 }, (_, i) => (
        <rect key={i} x={3 + i * 10.8} y={3} width={9.2} height={20} rx={1.5} fill={i < lit ? color : "var(--panel-3)"} />
      ))}
      <rect x={113} y={8} width={4} height={10} rx={1.5} fill="var(--rule)" />
    </svg>
  );
}
