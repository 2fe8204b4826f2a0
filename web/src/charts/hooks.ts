import { useCallback, useEffect, useId, useRef, useState } from "react";
import { useReducedMotion } from "../lib/reducedMotion";

// A callback ref, so the width is measured whenever the element appears (a chart may first
// draw its empty state and mount the plot only when data arrives).
export function useWidth<T extends HTMLElement>(): [(el: T | null) => void, number] {
  const [width, setWidth] = useState(0);
  const observer = useRef<ResizeObserver | null>(null);
  const ref = useCallback((el: T | null) => {
    observer.current?.disconnect();
    observer.current = null;
    if (!el) return;
    setWidth(el.clientWidth);
    const ro = new ResizeObserver(() => setWidth(el.clientWidth));
    ro.observe(el);
    observer.current = ro;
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
