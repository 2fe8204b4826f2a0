import type { ReactNode } from "react";
import { onTitleBarMouseDown } from "./titleBar";

export function PageFrame({
  title, subtitle, controls, busy, children,
}: { title: string; subtitle?: ReactNode; controls?: ReactNode; busy?: boolean; children?: ReactNode }) {
  return (
    <section className="page" aria-busy={busy || undefined}>
      <header className="page-header" onMouseDown={onTitleBarMouseDown}>
        <h1>{title}</h1>
        {subtitle !== undefined && <span className="subtitle ellipsis">{subtitle}</span>}
        {controls && <div className="controls no-drag">{controls}</div>}
      </header>
      <div className="page-body">
        <div className="page-content">{children}</div>
      </div>
    </section>
  );
}
