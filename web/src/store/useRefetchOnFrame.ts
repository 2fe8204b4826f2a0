// Fetches something again when a new frame arrives, at most once per minimum interval. An answer
// equal to the one shown keeps the one shown, so the page is not drawn again for nothing.
import { useEffect, useRef, useState } from "react";
import { pageNow } from "../lib/pageClock";
import { isCurrent, newGate, reset, settle, tryStart } from "./refetchGate";
import { useStore } from "./StoreProvider";

// `oneAtATime`: no new request while the last one is on its way (see tryStart).
export function useRefetchOnFrame<T>(fetch: () => Promise<T>, minIntervalMs: number, deps: unknown[] = [], oneAtATime = false): T | null {
  const { frame } = useStore();
  const [value, setValue] = useState<T | null>(null);
  const shownText = useRef<string | null>(null);
  const gate = useRef(newGate());
  const fetchRef = useRef(fetch);
  fetchRef.current = fetch;
  const depsKey = JSON.stringify(deps);
  const lastDeps = useRef<string | null>(null);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  // No cleanup here: a new frame must not cancel an answer still on its way (a slow command
  // would otherwise never land); only a newer request or a change of dependencies does.
  useEffect(() => {
    if (lastDeps.current !== depsKey) {
      lastDeps.current = depsKey;
      reset(gate.current);
      shownText.current = null;
      setValue(null);
    }
    const ticket = tryStart(gate.current, pageNow(), minIntervalMs, oneAtATime);
    if (ticket !== null) {
      fetchRef.current().then(
        (v) => {
          settle(gate.current, ticket);
          if (!mounted.current || !isCurrent(gate.current, ticket)) return;
          const text = sameness(v);
          if (text !== null && text === shownText.current) return;
          shownText.current = text;
          setValue(v);
        },
        () => settle(gate.current, ticket),
      );
    }
  }, [frame?.t, depsKey, minIntervalMs, oneAtATime]);

  return value;
}

// The answers are the bridge's JSON, so their text tells equal answers apart; one that cannot be
// written (a cycle) always counts as new.
function sameness(v: unknown): string | null {
  try {
    return JSON.stringify(v) ?? null;
  } catch {
    return null;
  }
}
