import { useEffect, useRef, useState } from "react";
import { useReducedMotion } from "../lib/reducedMotion";
import { easeOutCubic, parseAnimatable, RUN_MS, writeNumber } from "./animatedNumber";

export function AnimatedNumber({ value }: { value: number | string }) {
  const reduced = useReducedMotion();
  const parsed = parseAnimatable(value);
  const shown = useRef<number | null>(parsed?.value ?? null);
  const [text, setText] = useState(() => (parsed ? writeNumber(parsed.value, parsed) : String(value)));
  const target = parsed?.value;
  const decimals = parsed?.decimals;
  const grouped = parsed?.grouped;

  useEffect(() => {
    if (target === undefined || decimals === undefined) {
      shown.current = null;
      setText(String(value));
      return;
    }
    const p = { value: target, decimals, grouped: !!grouped };
    const from = shown.current;
    if (reduced || from === null || from === target) {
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
  }, [target, decimals, grouped, reduced, value]);

  return <>{text}</>;
}
