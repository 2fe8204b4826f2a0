// Sends changes at most every `gap` ms per control: a change within the gap replaces that
// control's waiting call and goes out when the gap is over, so a drag always ends on its last
// value, and a change to another control never drops this one's. The gap is timed on the page's
// own clock: after the wall clock is set back a change is not held until it catches up.
import { pageNow } from "../../lib/pageClock";

export interface Throttle<T> { push: (key: string, value: T) => void; cancel: () => void }

export function keyedThrottle<T>(send: (key: string, value: T) => void, gap = 60, now = pageNow): Throttle<T> {
  const last = new Map<string, number>();
  const waiting = new Map<string, { value: T; timer: ReturnType<typeof setTimeout> }>();
  const fire = (key: string, value: T) => {
    last.set(key, now());
    send(key, value);
  };
  return {
    push(key, value) {
      const pending = waiting.get(key);
      if (pending) {
        pending.value = value;
        return;
      }
      const since = now() - (last.get(key) ?? -Infinity);
      if (since >= gap) {
        fire(key, value);
        return;
      }
      const entry = {
        value,
        timer: setTimeout(() => {
          waiting.delete(key);
          fire(key, entry.value);
        }, gap - since),
      };
      waiting.set(key, entry);
    },
    cancel() {
      for (const w of waiting.values()) clearTimeout(w.timer);
      waiting.clear();
    },
  };
}
