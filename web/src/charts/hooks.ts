import { useEffect, useId, useLayoutEffect, useRef, useState } from "react";
import { useReducedMotion } from "../lib/reducedMotion";

export function useWidth<T extends HTMLElement>(): [React.RefObject<T | null>, number] {
  const ref = useRef<T | null>(null);
  const [width, setWidth] = useState(0);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    setWidth(el.clientWidth);
    const ro = new ResizeObserver(() => setWidth(el.clientWidth));
    ro.observe(el);
    return () => ro.disconnect();
  }, []);
  return [ref, width];
}

// Open for `ms` from first appearance and again whenever the key changes; never with reduced motion.
export function useAnimationGate(key: string | null, ms: number): boolean {
  const reduced = useReducedMotion();
  const [open, setOpen] = useState(!reduced);
  const first = useRef(true);
  useEffect(() => {
    if (reduced) { setOpen(false); return; }
    if (!first.current && key === null) return;
    first.current = false;
    setOpen(true);
    const timer = setTimeout(() => setOpen(false), ms);
    return () => clearTimeout(timer);
  }, [key, ms, reduced]);
  return open;
}

// Gradient ids unique per chart, so several charts on one page never share one.
export function useGradientId(prefix: string): string {
  return `${prefix}${useId().replace(/[^a-zA-Z0-9_-]/g, "")}`;
}
