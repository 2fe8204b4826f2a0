import { useLayoutEffect, useRef, useState } from "react";
import { useReducedMotion } from "../lib/reducedMotion";
import { nextChange, parseAnimatable, RUN_MS, valueAt, writeNumber } from "./animatedNumber";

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
    // The first step is drawn with the frame that brought the change; later ones wake only for
    // the steps that change the written text, and once at the end.
    let timer: ReturnType<typeof setTimeout> | undefined;
    const start = performance.now();
    const step = () => {
      const ms = performance.now() - start;
      const n = valueAt(from, target, ms);
      shown.current = n;
      setText(writeNumber(n, p));
      if (ms < RUN_MS) timer = setTimeout(step, Math.ceil(nextChange(from, target, p, ms) - ms));
    };
    step();
    return () => {
      clearTimeout(timer);
      // A change during a run starts from the number shown at that moment.
      const ms = performance.now() - start;
      if (ms < RUN_MS) shown.current = valueAt(from, target, ms);
    };
  }, [target, decimals, grouped, reduced, value, unit]);

  return <>{text}</>;
}
