// The page's one store: the newest frame, a short live history, per-group trails, the machine
// facts and the settings, saved optimistically; also the appearance of the document.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { api } from "../bridge/api";
import { listenFor } from "../bridge/call";
import { caps } from "../bridge/internals";
import { onStreamOpen } from "../bridge/link";
import { followBrowserTheme } from "./browserTheme";
import { edit, load, newQueue, settle, type Outgoing } from "./configSaves";
import { arrive, newFrameOrder, nextStamp } from "./frameOrder";
import { appendLive, feedRings, seedRings, type Ring } from "./live";
import { pageNow } from "../lib/pageClock";
import { osName } from "../lib/words";
import type { Config, Frame, MachineInfo, SysPoint } from "./types";

export interface Store {
  frame: Frame | null;
  // When `frame` came, on the page's own clock (pageNow); null until the first.
  frameAt?: number | null;
  machine: MachineInfo | null;
  config: Config | null;
  saveConfig: (partial: Partial<Config>) => void;
  // Reads the stored settings again, after a change the native side made (a snooze).
  reloadConfig: () => void;
  spark: (groupId: string) => Ring | undefined;
  live: SysPoint[];
}

export const StoreContext = createContext<Store | null>(null);

export function useStore(): Store {
  const s = useContext(StoreContext);
  if (!s) throw new Error("useStore outside StoreProvider");
  return s;
}

// The OS's own name as the program calls it (its group's name); the fallback outside a store.
export function useOsName(): string {
  const groups = useContext(StoreContext)?.frame?.groups;
  return osName(groups);
}

const isFrame = (v: unknown): v is Frame => !!v && typeof v === "object" && typeof (v as Frame).t === "number";
const isTheme = (v: unknown): v is "dark" | "light" => v === "dark" || v === "light";

export function StoreProvider({ children }: { children: ReactNode }) {
  const [taken, setTaken] = useState<{ frame: Frame | null; at: number | null }>({ frame: null, at: null });
  const { frame, at: frameAt } = taken;
  const [live, setLive] = useState<SysPoint[]>([]);
  const [machine, setMachine] = useState<MachineInfo | null>(null);
  const [config, setConfigState] = useState<Config | null>(null);
  const [systemTheme, setSystemTheme] = useState<"dark" | "light" | null>(null);
  const rings = useRef(new Map<string, Ring>());
  const saves = useRef(newQueue());
  const order = useRef(newFrameOrder());
  const alive = useRef(true);

  const setConfig = useCallback((c: Config) => {
    load(saves.current, c);
    setConfigState(saves.current.shown);
  }, []);

  // `stamp`: the frame's place in the order the page learnt of frames (frameOrder).
  const accept = useCallback((f: unknown, stamp: number) => {
    if (!alive.current || !isFrame(f)) return;
    if (arrive(order.current, f.t, stamp) === "stale") return;
    feedRings(rings.current, f);
    setLive((l) => appendLive(l, f));
    setTaken({ frame: f, at: pageNow() });
  }, []);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  useEffect(() => {
    // Per run of the effect, so answers to a run that was cleaned up (StrictMode runs effects
    // twice; the page may go away) are ignored.
    let active = true;
    let gotFrame = false;
    const timers: ReturnType<typeof setTimeout>[] = [];
    const acceptOnce = (f: unknown, stamp: number) => {
      if (!active) return;
      if (isFrame(f)) gotFrame = true;
      accept(f, stamp);
    };
    const arriving = () => nextStamp(order.current);

    api.machine().then((m) => active && m && setMachine(m), () => {});
    api.getConfig().then((c) => active && c && typeof c === "object" && setConfig(c), () => {});
    api.sparks(90).then((s) => active && seedRings(rings.current, s), () => {});
    api.history("5m").then(
      (h) => active && Array.isArray(h) && setLive((l) => (l.length > h.length ? l : h)),
      () => {},
    );
    const stops: (() => void)[] = [];
    if (caps.transport === "http") stops.push(followBrowserTheme((t) => active && setSystemTheme(t)));
    else api.theme().then((t) => active && isTheme(t) && setSystemTheme(t), () => {});

    const ask = () => {
      if (!active || gotFrame) return;
      const stamp = arriving();
      api.frame().then(
        (f) => {
          if (f) acceptOnce(f, stamp);
          else timers.push(setTimeout(ask, 400));
        },
        () => {}, // a failed first frame stops the retries; events may still bring frames
      );
    };
    ask();

    if (caps.inShell) {
      stops.push(listenFor<Frame>("frame", (f) => acceptOnce(f, arriving())));
      if (caps.transport === "webkit") stops.push(listenFor<string>("theme", (t) => active && isTheme(t) && setSystemTheme(t)));
      // Settings changed in any window, this one included, as the program now stores them.
      stops.push(listenFor<Config>("config", (c) => active && c && typeof c === "object" && setConfig(c)));
    } else {
      const poll = setInterval(() => {
        const stamp = arriving();
        api.frame().then((f) => f && acceptOnce(f, stamp), () => {});
      }, 2000);
      stops.push(() => clearInterval(poll));
      if (caps.framed) {
        const onMessage = (e: MessageEvent) => {
          const d = e.data as { type?: unknown; theme?: unknown } | null;
          if (active && d && d.type === "brevolin:theme" && isTheme(d.theme)) setSystemTheme(d.theme);
        };
        window.addEventListener("message", onMessage);
        stops.push(() => window.removeEventListener("message", onMessage));
      }
    }
    return () => {
      active = false;
      timers.forEach(clearTimeout);
      stops.forEach((s) => s());
    };
  }, [accept, setConfig]);

  const applied = config && config.theme !== "system" && isTheme(config.theme) ? config.theme : systemTheme;
  useEffect(() => {
    const el = document.documentElement;
    if (applied) el.setAttribute("data-theme", applied);
    else el.removeAttribute("data-theme");
  }, [applied]);

  const saveConfig = useCallback((partial: Partial<Config>) => {
    const q = saves.current;
    const send = (out: Outgoing | null) => {
      if (!out) return;
      api.setConfig(out.config, out.keys).then(
        (stored) => finish(true, stored),
        () => finish(false, null),
      );
    };
    const finish = (ok: boolean, stored: unknown) => {
      if (!alive.current) return;
      const next = settle(q, ok, stored);
      setConfigState(q.shown);
      send(next);
    };
    send(edit(q, partial));
    setConfigState(q.shown);
  }, []);

  const reloadConfig = useCallback(() => {
    const q = saves.current;
    const asked = q.seq;
    if (q.sending !== null) return; // that save's answer is the stored settings, newer than a read
    api.getConfig().then(
      (c) => {
        // A save made meanwhile brings its own answer; this read may predate it.
        if (alive.current && q.seq === asked && q.sending === null && c && typeof c === "object") setConfig(c);
      },
      () => {},
    );
  }, [setConfig]);

  // A tab's event stream is closed while the tab is hidden: changes made meanwhile in other
  // windows are read when it opens again.
  useEffect(() => onStreamOpen(reloadConfig), [reloadConfig]);

  const spark = useCallback((id: string) => rings.current.get(id), []);

  const value = useMemo<Store>(
    () => ({ frame, frameAt, machine, config, saveConfig, reloadConfig, spark, live }),
    [frame, frameAt, machine, config, saveConfig, reloadConfig, spark, live],
  );
  return <StoreContext.Provider value={value}>{children}</StoreContext.Provider>;
}
