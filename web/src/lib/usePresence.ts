import { useEffect, useState } from "react";

// Keeps something drawn for `ms` after it should go, so it can animate out.
export function usePresence<T>(value: T | null, ms: number): { shown: T | null; leaving: boolean } {
  const [shown, setShown] = useState<T | null>(value);
  const [leaving, setLeaving] = useState(false);
  useEffect(() => {
    if (value !== null) {
      setShown(value);
      setLeaving(false);
      return;
    }
    setLeaving(true);
    const t = setTimeout(() => {
      setShown(null);
      setLeaving(false);
    }, ms);
    return () => clearTimeout(t);
  }, [value, ms]);
  return { shown: value ?? shown, leaving: value === null && shown !== null && leaving };
}
