// The building blocks of Preferences: sections, rows and sliders that save on every step.
import type { ReactNode } from "react";

export function Section({ title, note, children }: { title: string; note?: ReactNode; children: ReactNode }) {
  return (
    <section className="pref-section" aria-label={title}>
      <h2 className="mark">{title}</h2>
      <div className="card pref-card">{children}</div>
      {note && <p className="pref-note">{note}</p>}
    </section>
  );
}

export function Row({ label, hint, children, dim }: { label: ReactNode; hint?: ReactNode; children?: ReactNode; dim?: boolean }) {
  return (
    <div className={`pref-row${dim ? " dim" : ""}`}>
      <div className="pref-label">
        <div>{label}</div>
        {hint && <div className="pref-hint">{hint}</div>}
      </div>
      {children !== undefined && <div className="pref-control">{children}</div>}
    </div>
  );
}

export function Slider({
  label, value, min, max, step, unit, onChange,
}: { label: string; value: number; min: number; max: number; step: number; unit: string; onChange: (v: number) => void }) {
  return (
    <div className="pref-slider">
      <input
        type="range"
        aria-label={label}
        min={min}
        max={max}
        step={step}
        value={value}
        onChange={(e) => {
          const v = Number(e.target.value);
          if (Number.isFinite(v) && v !== value) onChange(v);
        }}
      />
      <span className="num pref-value">{value} {unit}</span>
    </div>
  );
}
