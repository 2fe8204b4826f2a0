// Fetches something again when a new frame arrives, at most once per minimum interval.
import { useEffect, useRef, useState } from "react";
import { isCurrent, newGate, reset, tryStart } from "./refetchGate";
import { useStore } from "./StoreProvider";

export function useRefetchOnFrame<T>(fetch: () => Promise<T>, minIntervalMs: number, deps: unknown[] = []): T | null {
  const { frame } = useStore();
  const [value, setValue] = useState<T | null>(null);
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
      setValue(null);
    }
    const ticket = tryStart(gate.current, Date.now(), minIntervalMs);
    if (ticket !== null) {
      fetchRef.current().then(
        (v) => {
          if (mounted.current && isCurrent(gate.current, ticket)) setValue(v);
        },
        () => {},
      );
    }
  }, [frame?.t, depsKey, minIntervalMs]);

  return value;
}
