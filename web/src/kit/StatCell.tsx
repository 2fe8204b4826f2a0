import type { ReactNode } from "react";
import { AnimatedNumber } from "./AnimatedNumber";
import { Tag, type Tone } from "./Status";

export interface StatCellProps {
  label: string; value: number | string; unit?: string; sub?: ReactNode; flag?: { tone: Tone; word: string };
  accent?: boolean; size?: "lg" | "md" | "sm"; onClick?: () => void;
}

export function StatCell({ label, value, unit, sub, flag, accent, size = "md", onClick }: StatCellProps) {
  const body = (
    <>
      <div className="top">
        <span className="mark ellipsis">{label}</span>
        {flag ? <Tag tone={flag.tone}>{flag.word}</Tag> : onClick ? <span className="go" aria-hidden>↗</span> : null}
      </div>
      <div className="value num">
        <b><AnimatedNumber value={value} unit={unit} /></b>
        {unit && <span className="unit num">{unit}</span>}
      </div>
      {sub !== undefined && <div className="sub ellipsis" title={typeof sub === "string" ? sub : undefined}>{sub}</div>}
    </>
  );
  const cls = `stat ${size}${accent ? " accent" : ""}${onClick ? " clickable" : ""}`;
  return onClick ? (
    <button type="button" className={cls} onClick={onClick}>{body}</button>
  ) : (
    <div className={cls}>{body}</div>
  );
}
