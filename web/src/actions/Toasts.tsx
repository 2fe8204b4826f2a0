import { CircleCheck, CircleX, X } from "lucide-react";
import type { ToastInput } from "./outcome";

export interface Toast extends ToastInput { id: number; leaving: boolean }

function ToneIcon({ tone }: { tone: Toast["tone"] }) {
  if (tone === "good") return <CircleCheck size={16} color="var(--good)" />;
  if (tone === "bad") return <CircleX size={16} color="var(--critical)" />;
  return <CircleCheck size={16} color="var(--ink-3)" />;
}

export function Toasts({ toasts, compact, onDismiss }: { toasts: Toast[]; compact: boolean; onDismiss: (id: number) => void }) {
  if (!toasts.length) return null;
  return (
    <div className={`toasts${compact ? " compact" : ""}`} role="status" aria-live="polite">
      {toasts.map((t) => (
        <div key={t.id} className={`toast ${t.tone}${t.leaving ? " leaving" : ""}`}>
          <ToneIcon tone={t.tone} />
          <div className="body">
            <div className="title">{t.title}</div>
            {t.detail && <div className="detail num">{t.detail}</div>}
          </div>
          <button type="button" className="close" aria-label="Dismiss" title="Dismiss" onClick={() => onDismiss(t.id)}>
            <X size={14} />
          </button>
        </div>
      ))}
    </div>
  );
}
