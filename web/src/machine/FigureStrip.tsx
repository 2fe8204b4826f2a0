// The strip of headline figures at the top of a machine page: hairline-separated stat cells, the
// first wider and larger than the rest.
import type { ReactNode } from "react";
import { StatCell, type StatCellProps } from "../kit/StatCell";
import "./machine.css";

export function FigureStrip({ children, className = "" }: { children: ReactNode; className?: string }) {
  return <div className={`card figure-strip ${className}`}>{children}</div>;
}

export function Figure({ below, ...cell }: StatCellProps & { below?: ReactNode }) {
  return (
    <div className="figure">
      <StatCell {...cell} />
      {below !== undefined && <div className="figure-below">{below}</div>}
    </div>
  );
}

// A small coloured line and a word, tying a figure to its series in the charts.
export function LegendChip({ color, children }: { color: string; children: ReactNode }) {
  return (
    <span className="legend-chip">
      <i style={{ background: color }} />
      {children}
    </span>
  );
}
