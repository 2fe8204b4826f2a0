import { useEffect, useRef } from "react";
import { Loader2 } from "lucide-react";
import { Button } from "../kit/Button";
import { formatBytes } from "../format/format";
import { usePresence } from "../lib/usePresence";
import { useOsName } from "../store/StoreProvider";
import type { DialogState } from "./ActionsProvider";
import { blockedNote, portsFreed, portsText, previewEntries, processHeading } from "./outcome";

const LIST_MAX = 40;

export function ActionDialog({
  state, compact, onConfirm, onCancel,
}: { state: DialogState; compact: boolean; onConfirm: () => void; onCancel: () => void }) {
  const { shown, leaving } = usePresence(state.phase === "none" ? null : state, 200);
  const confirmRef = useRef<HTMLButtonElement>(null);
  const phase = state.phase;
  const os = useOsName();

  useEffect(() => {
    if (phase === "confirm") confirmRef.current?.focus();
  }, [phase]);

  if (!shown) return null;
  const s = shown;
  const freed = s.phase === "confirm" || s.phase === "running" ? portsFreed(s.preview) : [];
  return (
    <div className={`backdrop${leaving ? " leaving" : ""}`} onMouseDown={(e) => e.target === e.currentTarget && onCancel()}>
      <div className={`dialog${compact ? " compact" : ""}${leaving ? " leaving" : ""}`} role="dialog" aria-modal="true" aria-busy={s.phase === "running" || s.phase === "loading"}>
        {s.phase === "loading" && (
          <div className="dialog-loading">
            <Loader2 size={16} className="spin" /> Checking what this would touch…
          </div>
        )}
        {s.phase === "error" && (
          <>
            <h2>Brevolin won't do that</h2>
            <p className="dialog-text">{s.message}</p>
            <div className="dialog-buttons">
              <Button variant="primary" onClick={onCancel} autoFocus>OK</Button>
            </div>
          </>
        )}
        {(s.phase === "confirm" || s.phase === "running") && (
          <>
            <h2>{s.preview.title}</h2>
            {s.preview.caution && <p className="dialog-text">{s.preview.caution}</p>}
            <div className="expected">
              <div className="line">
                <span className="mark">Expected back</span>
                <span className="num accent">{formatBytes(s.preview.predictedBytes)}</span>
              </div>
              {freed.length > 0 && (
                <div className="line">
                  <span className="mark">Ports freed</span>
                  <span className="num">{portsText(freed)}</span>
                </div>
              )}
            </div>
            {s.preview.processes?.length > 0 && (
              <>
                <div className="mark proc-heading">{processHeading(s.preview.processes.length)}</div>
                <div className="proc-list">
                  {previewEntries(s.preview.processes).slice(0, LIST_MAX).map((p) => (
                    <div key={p.key} className={`proc${p.ours ? "" : " left"}`}>
                      <span className="ellipsis">
                        {p.name}
                        {p.started > 0 && <span className="muted">{` + ${processHeading(p.started)} it started`}</span>}
                        {!p.ours && <span className="muted"> · left alone</span>}
                      </span>
                      <span className="num muted">{p.pid}</span>
                      <span className="num">{formatBytes(p.memoryBytes)}</span>
                    </div>
                  ))}
                </div>
              </>
            )}
            {s.preview.blocked > 0 && <p className="dialog-note">{blockedNote(s.preview.blocked, os)}</p>}
            <div className="dialog-buttons">
              <Button variant="ghost" onClick={onCancel} disabled={s.phase === "running"}>Cancel</Button>
              <Button
                ref={confirmRef}
                variant={s.kind === "force-quit-group" ? "danger" : "primary"}
                onClick={onConfirm}
                disabled={s.phase === "running"}
              >
                {s.phase === "running" ? (<><Loader2 size={14} className="spin" /> Measuring…</>) : s.preview.verb}
              </Button>
            </div>
          </>
        )}
      </div>
    </div>
  );
}
