import type { ReactNode } from "react";
import { CircleAlert, CircleCheck, Info, OctagonAlert, TriangleAlert } from "lucide-react";

export type Tone = "neutral" | "good" | "warning" | "critical" | "ember";

export function Tag({ tone = "neutral", children }: { tone?: Tone; children: ReactNode }) {
  return <span className={`tag ${tone}`}>{children}</span>;
}

export function DotLabel({ tone = "neutral", children }: { tone?: Exclude<Tone, "ember">; children: ReactNode }) {
  return (
    <span className={`dot-label ${tone}`}>
      <i />
      {children}
    </span>
  );
}

export function SeverityIcon({ severity }: { severity: string }) {
  if (severity === "critical") return <OctagonAlert size={16} color="var(--critical)" aria-label="critical" />;
  if (severity === "warning") return <TriangleAlert size={16} color="var(--warning)" aria-label="warning" />;
  return <Info size={16} color="var(--ink-3)" aria-label="info" />;
}

export function VerdictIcon({ level, size = 16 }: { level: string; size?: number }) {
  if (level === "act") return <OctagonAlert size={size} color="var(--critical)" aria-label="act" />;
  if (level === "watch") return <CircleAlert size={size} color="var(--warning)" aria-label="watch" />;
  return <CircleCheck size={size} color="var(--good)" aria-label="good" />;
}
