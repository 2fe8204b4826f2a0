// The app drawer: one group's figures, charts, last day and processes at the right edge of the
// window. It lives around the whole window, so it stays open while the user changes pages.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { X } from "lucide-react";
import { api } from "../bridge/api";
import { useActions } from "../actions/ActionsProvider";
import { useHandOver } from "../actions/handOver";
import { Button } from "../kit/Button";
import { AppIcon } from "../kit/AppIcon";
import { StatCell } from "../kit/StatCell";
import { Tag } from "../kit/Status";
import { TimeSeriesChart } from "../charts/TimeSeriesChart";
import { palette } from "../charts/palette";
import { formatBytes, formatCpu, formatDuration, formatWatts, splitBytes, splitRate } from "../format/format";
import { DRAWER_PROCESSES_MAX, drawerRevealPath, energyText, groupPortsText, ioMeasured, ioNotMeasuredText, kindLabel, leftAloneNote, moreLine, NOT_MEASURED, processCountText } from "../lib/hogRows";
import { energyMeasured } from "../lib/machinePages";
import { usePresence } from "../lib/usePresence";
import { osName, SHOW_IN_FOLDER } from "../lib/words";
import { useStore } from "../store/StoreProvider";
import { useRefetchOnFrame } from "../store/useRefetchOnFrame";
import type { Group, GroupSeries, ProcessInfo, Usage } from "../store/types";
import { useCpuDivisor, useCpuText } from "./columns";
import { ProcessName, StopProcess } from "./ProcessBits";
import { memoryTickBase, seriesPoints, seriesSpanText } from "../lib/groupSeries";
import { dayPeak, nextView, rowsOfSample, trailTo, type DrawerView, type SeenFrame } from "../lib/drawerView";
import "./hogs.css";

interface Drawer { open: (groupId: string) => void; close: () => void; openId: string | null }

const DrawerContext = createContext<Drawer | null>(null);

// The frames a drawer keeps of its group: as many as the trail it charts.
const SEEN_KEPT = 300;

export function useDrawer(): Drawer {
  const d = useContext(DrawerContext);
  if (!d) throw new Error("useDrawer outside AppDrawerProvider");
  return d;
}

export function AppDrawerProvider({ children }: { children: ReactNode }) {
  const [openId, setOpenId] = useState<string | null>(null);
  const open = useCallback((id: string) => setOpenId(id), []);
  const close = useCallback(() => setOpenId(null), []);
  const value = useMemo(() => ({ open, close, openId }), [open, close, openId]);
  const { shown, leaving } = usePresence(openId, 260);
  const panel = useRef<HTMLElement>(null);
  const isOpen = openId !== null;

  // The keyboard goes to the drawer when it opens (Tab reaches its buttons, a screen reader reads
  // it), and back to where it was when it closes.
  useEffect(() => {
    if (!isOpen) return;
    const before = document.activeElement;
    panel.current?.focus();
    return () => {
      if (before instanceof HTMLElement && before.isConnected) before.focus();
    };
  }, [isOpen]);

  useEffect(() => {
    if (openId === null) return;
    const onKey = (e: KeyboardEvent) => {
      // A dialog or menu above the drawer takes Escape first.
      if (e.key !== "Escape" || e.defaultPrevented) return;
      e.preventDefault();
      close();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [openId, close]);

  return (
    <DrawerContext.Provider value={value}>
      {children}
      {shown !== null && (
        <div className={`drawer-scrim${leaving ? " leaving" : ""}`} onMouseDown={(e) => e.target === e.currentTarget && close()}>
          <aside ref={panel} tabIndex={-1} className={`drawer${leaving ? " leaving" : ""}`} role="dialog" aria-label="App details">
            {/* Keyed by id, so nothing fetched for one group is shown for the next. */}
            <DrawerBody key={shown} id={shown} onClose={close} />
          </aside>
        </div>
      )}
    </DrawerContext.Provider>
  );
}

function DrawerBody({ id, onClose }: { id: string; onClose: () => void }) {
  const { frame } = useStore();
  const group = frame?.groups.find((g) => g.id === id) ?? null;
  if (!group) {
    return (
      <div className="drawer-gone">
        <p>That app is no longer running.</p>
        <Button onClick={onClose}>Close</Button>
      </div>
    );
  }
  return <DrawerGroup group={group} onClose={onClose} os={osName(frame?.groups)} />;
}

function DrawerGroup({ group: live, onClose, os }: { group: Group; onClose: () => void; os: string }) {
  const { machine, frame, config } = useStore();
  const energy = energyMeasured(machine);
  const liveT = frame?.t ?? 0;
  const cpuText = useCpuText();
  const cpuDivisor = useCpuDivisor();
  const { run } = useActions();
  const { reveal } = useHandOver();
  const id = live.id;
  const series = useRefetchOnFrame<GroupSeries>(useCallback(() => api.groupSeries(id), [id]), 2000, [id]);
  // A list read in another sample than the newest frame is read again with the next frame, one
  // request at a time (a slower answer than a frame would otherwise never land).
  const [listStale, setListStale] = useState(false);
  const procs = useRefetchOnFrame<ProcessInfo[]>(useCallback(() => api.groupProcesses(id), [id]), listStale ? 0 : 4000, [id], true);
  const answered = Array.isArray(procs) ? procs : null;
  const stale = answered !== null && !rowsOfSample(live, answered);
  useEffect(() => setListStale(stale), [stale]);
  const usage = useRefetchOnFrame<Usage[]>(useCallback(() => api.usage("24h"), []), 60_000, [id]);

  // Every figure below is of one frame: the newest one whose process list has come. The frames
  // seen while the drawer is open also carry its charts past a trail read before them.
  const seen = useRef<SeenFrame[]>([]);
  const [held, setHeld] = useState<DrawerView | null>(null);
  useEffect(() => {
    // The frame itself replaces its entry; a frame whose time went back (the clock was set back)
    // also drops those it went back past, so the frames seen stay in time order for the trail.
    const kept = seen.current.filter((s) => s.t < liveT).slice(-(SEEN_KEPT - 1));
    seen.current = [...kept, { t: liveT, group: live }];
    setHeld((prev) => nextView(prev, seen.current, answered));
  }, [live, liveT, answered]);
  const view = held && held.group.id === id ? held : nextView(null, [{ t: liveT, group: live }], answered);
  const g = view.group;
  const readAt = view.t || Date.now();
  const trail = useMemo(() => trailTo(series, seen.current, { t: view.t, group: g }), [series, view.t, g]);
  const points = useMemo(() => seriesPoints(trail, cpuDivisor), [trail, cpuDivisor]);
  const memBase = useMemo(() => memoryTickBase(points.mem), [points]);
  const day = Array.isArray(usage) ? usage.find((u) => u.id === id) : undefined;
  const [memN, memU] = splitBytes(g.memory, 1);
  const [wN, wU] = formatWatts(g.energyW).split(" ");
  const io = ioMeasured(g);
  const [ioN, ioU] = io ? splitRate(g.diskReadBps + g.diskWriteBps) : [NOT_MEASURED, undefined];
  const [netN, netU] = io ? splitRate(g.netInBps + g.netOutBps, config?.networkUnit ?? "bytes") : [NOT_MEASURED, undefined];
  const unmeasured = io ? undefined : ioNotMeasuredText(g);
  const cpu = cpuText(g.cpu);
  const path = drawerRevealPath(g);
  const list = view.rows;
  const shownRows = list ? list.slice(0, DRAWER_PROCESSES_MAX) : [];
  const more = list && list.length > shownRows.length ? moreLine(g.processCount, shownRows.length) : null;
  const note = leftAloneNote(g, os, list);

  return (
    <>
      <header className="drawer-head">
        <AppIcon path={g.iconPath} kind={g.kind} tool={g.tool} name={g.name} size={36} />
        <div className="drawer-title">
          <div className="drawer-name">
            <span className="ellipsis" title={g.name}>{g.name}</span>
            <Tag>{kindLabel(g.kind, os)}</Tag>
          </div>
          <div className="drawer-sub ellipsis">
            {g.subtitle ?? `${processCountText(g.processCount)} · running ${formatDuration(g.ageSecs)}`}
          </div>
        </div>
        <button type="button" className="drawer-close" aria-label="Close" onClick={onClose}>
          <X size={16} />
        </button>
      </header>
      <div className="drawer-scroll">
        <div className="drawer-figures">
          <StatCell size="sm" label="Processor" value={cpu.replace("%", "")} unit="%" />
          <StatCell size="sm" label="RAM" value={memN} unit={memU} sub={g.approximate ? "approximate" : undefined} />
          {energy && <StatCell size="sm" label="Power" value={wN} unit={wU} />}
          <StatCell size="sm" label="Storage I/O" value={ioN} unit={ioU} sub={unmeasured} />
          <StatCell size="sm" label="Traffic" value={netN} unit={netU} sub={unmeasured} />
          <StatCell size="sm" label="Processes" value={String(g.processCount)} sub={groupPortsText(g)} />
        </div>
        <div className="card pad drawer-chart">
          <div className="mark">Processor · last {seriesSpanText(trail)}</div>
          <TimeSeriesChart
            data={points.cpu} series={[{ key: "cpu", label: "Processor", color: palette.one }]} fmt={chartCpuText}
            height={150} legend={false} empty="Watching…" now={[g.cpu / cpuDivisor]} current={{ v: g.cpu / cpuDivisor, t: readAt }}
          />
        </div>
        <div className="card pad drawer-chart">
          <div className="mark">RAM</div>
          <TimeSeriesChart
            data={points.mem} series={[{ key: "mem", label: "RAM", color: palette.one }]} fmt={(v) => formatBytes(v, 1)} tickBase={memBase}
            height={150} legend={false} empty="Watching…" now={[g.memory]} current={{ v: g.memory, t: readAt }}
          />
        </div>
        {day && (
          <>
            <div className="mark drawer-heading">Last 24 hours</div>
            <div className="drawer-day">
              <DayFigure label="Processor time" value={formatDuration(day.cpuSecs)} />
              <DayFigure label="Average RAM" value={formatBytes(day.memByteSecs / Math.max(1, day.seconds))} />
              <DayFigure label="Peak RAM" value={formatBytes(dayPeak(day.peakMemory, trail, view.t))} />
              {energy && <DayFigure label="Energy" value={energyText(day.energyJ)} />}
              {/* The day's bytes were summed by the same counters as the rates above. */}
              <DayFigure label="Written" value={io ? formatBytes(day.diskWrite) : NOT_MEASURED} />
              <DayFigure label="Traffic" value={io ? formatBytes(day.netIn + day.netOut) : NOT_MEASURED} />
            </div>
          </>
        )}
        {list && (
          <>
            {/* The frame's count, as in the header: the list may come from a later sample. */}
            <div className="mark drawer-heading">Processes · {g.processCount}</div>
            <div className="drawer-procs">
              {shownRows.map((p) => (
                <div key={`${p.pid}:${p.startTime}`} className="drawer-proc" data-pid={p.pid}>
                  <div className="drawer-proc-name"><ProcessName p={p} /></div>
                  <span className="num">{cpuText(p.cpuPercent)}</span>
                  <span className="num">{formatBytes(p.memoryBytes)}</span>
                  <span className="drawer-proc-stop"><StopProcess p={p} /></span>
                </div>
              ))}
              {more && <div className="drawer-more">{more}</div>}
            </div>
          </>
        )}
      </div>
      <footer className="drawer-foot">
        {g.canQuit && g.kind === "app" && (
          <>
            <Button variant="primary" onClick={() => run("quit-group", id)}>Quit</Button>
            <Button variant="ghost" onClick={() => run("restart-group", id)}>Restart</Button>
            <Button variant="ghost" onClick={() => run("force-quit-group", id)}>Force quit…</Button>
          </>
        )}
        {g.canQuit && g.kind !== "app" && g.kind !== "system" && (
          <Button variant="primary" onClick={() => run("stop-group", id)}>Stop</Button>
        )}
        {note && <span className="drawer-note">{note}</span>}
        {path && (
          <Button variant="ghost" className="drawer-reveal" onClick={() => reveal(path)}>
            {SHOW_IN_FOLDER}
          </Button>
        )}
      </footer>
    </>
  );
}

// The processor chart's points are already on the user's scale.
const chartCpuText = (v: number) => formatCpu(v, "core");

function DayFigure({ label, value }: { label: string; value: string }) {
  return (
    <div className="drawer-day-cell">
      <span className="mark">{label}</span>
      <span className="num">{value}</span>
    </div>
  );
}
