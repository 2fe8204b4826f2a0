import type { ReactNode } from "react";

export function Card({ children, onClick, className = "" }: { children: ReactNode; onClick?: () => void; className?: string }) {
  if (onClick) {
    return (
      <button type="button" className={`card clickable ${className}`} onClick={onClick}>
        {children}
      </button>
    );
  }
  return <div className={`card ${className}`}>{children}</div>;
}

export function SectionHeading({ title, right }: { title: string; right?: ReactNode }) {
  return (
    <div className="section-heading">
      <span className="mark">{title}</span>
      <span className="rule" />
      {right !== undefined && <span className="right">{right}</span>}
    </div>
  );
}
