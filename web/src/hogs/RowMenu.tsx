// The menu of one table row: the group's actions and its folder. It closes before an item runs,
// so the action dialog never opens over a stale menu.
import { useEffect, useRef } from "react";
import { useActions } from "../actions/ActionsProvider";
import { useHandOver } from "../actions/handOver";
import type { MenuItem } from "../lib/hogRows";

export function RowMenu({ items, onClose }: { items: MenuItem[]; onClose: () => void }) {
  const ref = useRef<HTMLDivElement>(null);
  const { run } = useActions();
  const { reveal } = useHandOver();

  useEffect(() => {
    const onDown = (e: MouseEvent) => {
      if (ref.current && !ref.current.contains(e.target as Node)) onClose();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      onClose();
    };
    document.addEventListener("mousedown", onDown, true);
    window.addEventListener("keydown", onKey, true);
    return () => {
      document.removeEventListener("mousedown", onDown, true);
      window.removeEventListener("keydown", onKey, true);
    };
  }, [onClose]);

  if (!items.length) return null;
  const choose = (item: MenuItem) => {
    onClose();
    if (item.type === "reveal") reveal(item.path);
    else run(item.kind, item.target);
  };
  return (
    <div ref={ref} className="row-menu" role="menu" onClick={(e) => e.stopPropagation()} onContextMenu={(e) => { e.preventDefault(); e.stopPropagation(); }}>
      {items.map((item) => {
        const disabled = item.type === "action" && item.disabled;
        return (
          <button
            key={item.label}
            type="button"
            role="menuitem"
            className={`row-menu-item${item.type === "action" && item.danger ? " danger" : ""}`}
            aria-disabled={disabled || undefined}
            onClick={() => !disabled && choose(item)}
          >
            {item.label}
          </button>
        );
      })}
    </div>
  );
}
