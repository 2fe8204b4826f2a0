import { useLayoutEffect, useRef, useState } from "react";
import { useReducedMotion } from "../lib/reducedMotion";
import { easeOutCubic, parseAnimatable, RUN_MS, writeNumber } from "./animatedNumber";

// `unit` is the text shown beside the number: a figure counts only within one unit, so "168 b/s"
// becoming "1.20 Mb/s" shows the new figure at once instead of running down from 168 Mb/s.
export function AnimatedNumber({ value, unit }: { value: number | string; unit?: string }) {
  const reduced = useReducedMotion();
  const parsed = parseAnimatable(value);
  const shown = useRef<number | null>(parsed?.value ?? null);
  const shownUnit = useRef(unit);
  const [text, setText] = useState(() => (parsed ? writeNumber(parsed.value, parsed) : String(value)));
  const target = parsed?.value;
  const decimals = parsed?.decimals;
  const grouped = parsed?.grouped;

  // Before paint, so a new unit never shows for a frame beside the old number.
  useLayoutEffect(() => {
    if (target === undefined || decimals === undefined) {
      shown.current = null;
      setText(String(value));
      return;
    }
    const p = { value: target, decimals, grouped: !!grouped };
    const from = shown.current;
    const sameUnit = shownUnit.current === unit;
    shownUnit.current = unit;
    if (reduced || from === null || from === target || !sameUnit) {
      shown.current = target;
      setText(writeNumber(target, p));
      return;
    }
    let raf = 0;
    const start = performance.now();
    const step = (now: number) => {
      const k = Math.min(1, (now - start) / RUN_MS);
      const n = from + (target - from) * easeOutCubic(k);
      shown.current = n;
      setText(writeNumber(n, p));
      if (k < 1) raf = requestAnimationFrame(step);
    };
    raf = requestAnimationFrame(step);
    return () => cancelAnimationFrame(raf);
  }, [target, decimals, grouped, reduced, value, unit]);

  return <>{text}</>;
}
