import type { ComponentPropsWithRef } from "react";

export type ButtonVariant = "primary" | "secondary" | "ghost" | "danger";

export function Button({
  variant = "secondary", size = "md", className = "", type = "button", ...rest
}: ComponentPropsWithRef<"button"> & { variant?: ButtonVariant; size?: "sm" | "md" }) {
  return <button type={type} className={`btn ${variant} ${size} ${className}`} {...rest} />;
}

export interface SegmentOption<T extends string> { value: T; label: string }

export function Segmented<T extends string>({
  value, options, onChange, label,
}: { value: T; options: SegmentOption<T>[]; onChange: (v: T) => void; label?: string }) {
  return (
    <div className="segmented no-drag" role="tablist" aria-label={label}>
      {options.map((o) => (
        <button key={o.value} type="button" role="tab" aria-selected={o.value === value} onClick={() => onChange(o.value)}>
          {o.label}
        </button>
      ))}
    </div>
  );
}
