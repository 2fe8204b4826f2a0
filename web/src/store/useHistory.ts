// The points of one chart range: the `history` answer, refreshed at the range's pace and joined
// with the live points. No range asks for nothing and gives no points.
import { useEffect, useMemo, useRef, useState } from "react";
import { api } from "../bridge/api";
import { pageNow } from "../lib/pageClock";
import { historyRefetchMs, historyView, programNow } from "./live";
import { useStore } from "./StoreProvider";
import type { SysPoint } from "./types";

export interface HistoryPoints {
  points: SysPoint[];
  // Whether the program has answered for this range yet: until then its figures are not known.
  known: boolean;
}

export function useHistoryPoints(range: string | null): HistoryPoints {
  const { live, frame, frameAt } = useStore();
  const [answer, setAnswer] = useState<{ range: string | null; points: SysPoint[] }>({ range: null, points: [] });
  // A frame whose time goes back behind the one before it: the clock was set back. An answer read
  // before holds times it has gone back past; the range is asked again at once.
  const [setBack, setSetBack] = useState(0);
  const lastT = useRef<number | null>(null);
  const t = frame?.t ?? null;
  useEffect(() => {
    if (t === null) return;
    if (lastT.current !== null && t < lastT.current) setSetBack((n) => n + 1);
    lastT.current = t;
  }, [t]);

  useEffect(() => {
    if (range === null) return;
    let current = true;
    const ask = () =>
      api.history(range).then(
        (points) => current && Array.isArray(points) && setAnswer({ range, points }),
        () => {},
      );
    void ask();
    const every = historyRefetchMs(range);
    const timer = every ? setInterval(ask, every) : null;
    return () => {
      current = false;
      if (timer) clearInterval(timer);
    };
  }, [range, setBack]);

  return useMemo(() => {
    const known = range !== null && answer.range === range;
    const now = programNow(frame, frameAt ?? null, pageNow(), Date.now());
    return { known, points: range === null ? [] : historyView(range, known ? answer.points : [], live, now) };
  }, [range, answer, live, frame, frameAt]);
}

export const useHistory = (range: string | null): SysPoint[] => useHistoryPoints(range).points;
