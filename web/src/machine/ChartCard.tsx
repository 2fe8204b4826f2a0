import type { ReactNode } from "react";
import "./machine.css";

export function ChartCard({ label, aside, children, className = "" }: { label: ReactNode; aside?: ReactNode; children: ReactNode; className?: string }) {
  return (
    <div className={`card chart-card ${className}`}>
      <div className="chart-card-head">
        <span className="mark">{label}</span>
        {aside !== undefined && <span className="chart-card-aside">{aside}</span>}
      </div>
      {children}
    </div>
  );
}

export function Explain({ children }: { children: ReactNode }) {
  return <p className="explain">{children}</p>;
}
