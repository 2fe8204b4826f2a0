// A bar of cells set by pointer or keys, exposed as a 0–100 slider; and the mute button beside it.
import { useRef, type KeyboardEvent, type PointerEvent } from "react";
import { Mic, MicOff, Volume2, VolumeX } from "lucide-react";

const clamp = (v: number) => Math.min(1, Math.max(0, v));

export function LevelSlider({
  value, muted, onChange, label, disabled = false, cells = 24,
}: { value: number; muted: boolean; onChange: (v: number) => void; label: string; disabled?: boolean; cells?: number }) {
  const dragging = useRef(false);
  const v = clamp(Number.isFinite(value) ? value : 0);
  const filled = Math.round(v * cells);
  const fromPointer = (e: PointerEvent<HTMLDivElement>) => {
    const r = e.currentTarget.getBoundingClientRect();
    if (r.width > 0) onChange(clamp((e.clientX - r.left) / r.width));
  };
  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    const step = e.shiftKey ? 0.1 : 0.02;
    let next: number | null = null;
    if (e.key === "ArrowRight" || e.key === "ArrowUp") next = v + step;
    else if (e.key === "ArrowLeft" || e.key === "ArrowDown") next = v - step;
    else if (e.key === "Home") next = 0;
    else if (e.key === "End") next = 1;
    if (next === null) return;
    e.preventDefault();
    onChange(clamp(next));
  };
  return (
    <div
      className={`level-slider${disabled ? " disabled" : ""}${muted ? " muted" : ""}`}
      role="slider" aria-label={label} aria-valuemin={0} aria-valuemax={100} aria-valuenow={Math.round(v * 100)}
      aria-disabled={disabled || undefined} tabIndex={disabled ? -1 : 0}
      onPointerDown={disabled ? undefined : (e) => {
        dragging.current = true;
        e.currentTarget.setPointerCapture?.(e.pointerId);
        fromPointer(e);
      }}
      onPointerMove={disabled ? undefined : (e) => dragging.current && fromPointer(e)}
      onPointerUp={() => { dragging.current = false; }}
      onPointerCancel={() => { dragging.current = false; }}
      onKeyDown={disabled ? undefined : onKeyDown}
    >
      {Array.from({ length: cells }, (_, i) => <i key={i} className={i < filled ? "on" : undefined} />)}
    </div>
  );
}

export function MuteButton({
  muted, onToggle, input = false, disabled = false,
}: { muted: boolean; onToggle: () => void; input?: boolean; disabled?: boolean }) {
  const Icon = input ? (muted ? MicOff : Mic) : muted ? VolumeX : Volume2;
  return (
    <button type="button" className="mute-button" aria-label={muted ? "Unmute" : "Mute"} aria-pressed={muted}
      disabled={disabled} onClick={onToggle}>
      <Icon size={14} />
    </button>
  );
}
