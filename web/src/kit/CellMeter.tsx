import { filledCells, warnFrom } from "../charts/chartMath";

export function CellMeter({
  value, cells = 28, height = 10, warn, color = "var(--trace)",
}: { value: number; cells?: number; height?: number; warn?: number; color?: string }) {
  const n = Math.max(1, Math.floor(Number.isFinite(cells) ? cells : 28));
  const filled = filledCells(value, n);
  const from = warnFrom(warn, n);
  const pct = Math.round((Number.isFinite(value) ? Math.min(1, Math.max(0, value)) : 0) * 100);
  return (
    <div className="cell-meter" style={{ height }} role="img" aria-label={`${pct}%`}>
      {Array.from({ length: n }, (_, i) => (
        <i key={i} style={i < filled ? { background: i >= from ? "var(--ember)" : color } : undefined} />
      ))}
    </div>
  );
}
