// The Audio page's report: fetched when the page opens, then every 1,500 ms while it is shown
// and the window is visible; a failed poll keeps the last report.
import { useCallback, useEffect, useState } from "react";
import { api } from "../../bridge/api";
import type { AudioReport } from "../../store/types";

const POLL_MS = 1500;

// The report, polled while the page is shown and the window visible.
export function useAudioReport() {
  const [report, setReport] = useState<AudioReport | null>(null);
  const fetchNow = useCallback(() => {
    api.audio().then(setReport, () => { /* a failed poll keeps the last report */ });
  }, []);
  useEffect(() => {
    let timer: ReturnType<typeof setInterval> | null = null;
    const start = () => {
      if (timer !== null || document.visibilityState === "hidden") return;
      fetchNow();
      timer = setInterval(fetchNow, POLL_MS);
    };
    const stop = () => {
      if (timer !== null) clearInterval(timer);
      timer = null;
    };
    const onVisibility = () => (document.visibilityState === "hidden" ? stop() : start());
    start();
    document.addEventListener("visibilitychange", onVisibility);
    return () => {
      stop();
      document.removeEventListener("visibilitychange", onVisibility);
    };
  }, [fetchNow]);
  return { report, fetchNow };
}
