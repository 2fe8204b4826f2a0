// In place of the interface while the program is not running: that it stopped, how to start it
// again, and when the page looks for it next. Nothing old is shown as if it were current.
import { useEffect, useState, useSyncExternalStore } from "react";
import { nextTryAt, retryNow, subscribeLink } from "../bridge/link";
import { Button } from "../kit/Button";
import { pageNow } from "../lib/pageClock";
import { STOPPED } from "../lib/words";
import { Wordmark } from "./BrandMark";

export function StoppedScreen() {
  const at = useSyncExternalStore(subscribeLink, nextTryAt, nextTryAt);
  const [now, setNow] = useState(() => pageNow());
  useEffect(() => {
    const tick = setInterval(() => setNow(pageNow()), 1000);
    return () => clearInterval(tick);
  }, []);
  const secs = at === null ? 0 : Math.ceil((at - now) / 1000);
  return (
    <main className="no-key stopped">
      <div className="no-key-card" role="alert">
        <Wordmark />
        <h1>{STOPPED.title}</h1>
        <p className="no-key-why">{STOPPED.body}</p>
        <h2>{STOPPED.howTitle}</h2>
        <p className="stopped-step">{STOPPED.step}</p>
        <div className="no-key-actions">
          <Button variant="secondary" onClick={retryNow} disabled={at === null}>
            {STOPPED.retry}
          </Button>
          <span className="no-key-note" aria-live="polite">
            {secs > 0 ? STOPPED.next(secs) : STOPPED.looking}
          </span>
        </div>
      </div>
    </main>
  );
}
