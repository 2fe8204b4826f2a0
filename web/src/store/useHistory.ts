// The points of one chart range: the `history` answer, refreshed at the range's pace and joined
// with the live points. No range asks for nothing and gives no points.
import { useEffect, useMemo, useState } from "react";
import { api } from "../bridge/api";
import { historyRefetchMs, historyView } from "./live";
import { useStore } from "./StoreProvider";
import type { SysPoint } from "./types";

export interface HistoryPoints {
  points: SysPoint[];
  // Whether the program has answered for this range yet: until then its figures are not known.
  known: boolean;
}

export function useHistoryPoints(range: string | null): HistoryPoints {
  const { live } = useStore();
  const [answer, setAnswer] = useState<{ range: string | null; points: SysPoint[] }>({ range: null, points: [] });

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
  }, [range]);

  return useMemo(() => {
    const known = range !== null && answer.range === range;
    return { known, points: range === null ? [] : historyView(range, known ? answer.points : [], live, Date.now()) };
  }, [range, answer, live]);
}

export const useHistory = (range: string | null): SysPoint[] => useHistoryPoints(range).points;
