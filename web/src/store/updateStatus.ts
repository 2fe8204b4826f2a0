// The page's one copy of the update status. Empty until `update_state` first answers, asked for
// when a component first reads it; inside the shell the `update` event replaces it, and the
// About card writes its check and install results into it. Everyone reading it redraws on change.
import { useEffect, useSyncExternalStore } from "react";
import { api } from "../bridge/api";
import { listenFor } from "../bridge/call";
import { caps } from "../bridge/internals";
import type { UpdateStatus } from "./types";

export interface UpdateStore {
  get: () => UpdateStatus | null;
  // The text of the last failed `update_state`, cleared by the next status that arrives.
  error: () => string | null;
  subscribe: (onChange: () => void) => () => void;
  // Asks `update_state` once for the page's life (again only through `reload`).
  start: () => void;
  set: (s: UpdateStatus) => void;
  reload: () => Promise<UpdateStatus | null>;
}

export interface UpdateSource {
  read: () => Promise<unknown>;
  // Follows the native event; returns the way to stop, or null where no events come.
  follow: ((handler: (payload: unknown) => void) => () => void) | null;
}

export function isUpdateStatus(v: unknown): v is UpdateStatus {
  if (!v || typeof v !== "object") return false;
  const s = v as Record<string, unknown>;
  const textOrNull = (k: string) => s[k] === null || s[k] === undefined || typeof s[k] === "string";
  return typeof s.current === "string" && textOrNull("available") && textOrNull("notes") && textOrNull("error") &&
    (s.checkedAt === null || s.checkedAt === undefined || typeof s.checkedAt === "number");
}

function normalise(s: UpdateStatus): UpdateStatus {
  return {
    current: s.current,
    available: s.available || null,
    notes: s.notes ?? null,
    checkedAt: typeof s.checkedAt === "number" && Number.isFinite(s.checkedAt) ? s.checkedAt : null,
    error: s.error || null,
  };
}

export function createUpdateStore(source: UpdateSource): UpdateStore {
  let status: UpdateStatus | null = null;
  let error: string | null = null;
  let started = false;
  // Bumped by every write; a read answers only when nothing newer arrived since it was asked.
  let version = 0;
  const listeners = new Set<() => void>();
  const notify = () => listeners.forEach((l) => l());

  const write = (s: UpdateStatus) => {
    version++;
    status = normalise(s);
    error = null;
    notify();
  };

  const fail = (asked: number, e: unknown) => {
    if (version !== asked) return null;
    error = e instanceof Error ? e.message : typeof e === "string" ? e : "Brevolin didn't answer.";
    notify();
    return null;
  };

  const reload = (): Promise<UpdateStatus | null> => {
    const asked = version;
    return source.read().then(
      (v) => {
        if (!isUpdateStatus(v)) return fail(asked, null);
        if (version === asked) write(v);
        return status;
      },
      (e: unknown) => fail(asked, e),
    );
  };

  return {
    get: () => status,
    error: () => error,
    subscribe: (onChange) => {
      listeners.add(onChange);
      return () => listeners.delete(onChange);
    },
    start: () => {
      if (started) return;
      started = true;
      // The event stream lives as long as the page; a status pushed later always wins.
      source.follow?.((p) => {
        if (isUpdateStatus(p)) write(p);
      });
      void reload();
    },
    set: (s) => {
      if (isUpdateStatus(s)) write(s);
    },
    reload,
  };
}

export const updateStore = createUpdateStore({
  read: () => api.updateState(),
  follow: caps.inShell ? (h) => listenFor<unknown>("update", h) : null,
});

export function useUpdateStatus(store: UpdateStore = updateStore): UpdateStatus | null {
  useEffect(() => store.start(), [store]);
  return useSyncExternalStore(store.subscribe, store.get, store.get);
}

export function useUpdateError(store: UpdateStore = updateStore): string | null {
  useEffect(() => store.start(), [store]);
  return useSyncExternalStore(store.subscribe, store.error, store.error);
}
