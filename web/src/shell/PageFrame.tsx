import type { ReactNode } from "react";
import { onTitleBarMouseDown } from "./titleBar";

export function PageFrame({
  title, subtitle, controls, busy, children,
}: { title: string; subtitle?: ReactNode; controls?: ReactNode; busy?: boolean; children?: ReactNode }) {
  return (
    <section className="page" aria-busy={busy || undefined}>
      <header className="page-header" onMouseDown={onTitleBarMouseDown}>
        <h1>{title}</h1>
        {subtitle !== undefined && (
          // A header crowded by large text cuts the subtitle; the whole of it stays a hover away.
          <span className="subtitle ellipsis" title={typeof subtitle === "string" ? subtitle : undefined}>{subtitle}</span>
        )}
        {controls && <div className="controls no-drag">{controls}</div>}
      </header>
      <div className="page-body">
        <div className="page-content">{children}</div>
      </div>
    </section>
  );
}
