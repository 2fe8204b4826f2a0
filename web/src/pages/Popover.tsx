// The small window under the status-bar icon: the verdict, the one action that matters, six
// tiles with trails, the next finding, the busiest apps, a ready update and the ways out.
import { AppWindow, ArrowDownToLine, Power, Settings } from "lucide-react";
import { api } from "../bridge/api";
import { useActions } from "../actions/ActionsProvider";
import { failureToast } from "../actions/outcome";
import { TrendLine } from "../charts/TrendLine";
import { AppIcon } from "../kit/AppIcon";
import { Button } from "../kit/Button";
import { VerdictIcon } from "../kit/Status";
import { formatBytes, formatCpu } from "../format/format";
import { InsightRow } from "../insights/InsightRow";
import { leadInsight, offersFree, otherInsights } from "../lib/insights";
import { popoverTiles, topHogs } from "../lib/popoverTiles";
import { THIS_COMPUTER } from "../lib/words";
import { DotGridMark } from "../shell/BrandMark";
import { useStore } from "../store/StoreProvider";
import { useUpdateStatus } from "../store/updateStatus";
import "./popover.css";

// Quitting is not reported: the program is gone either way.
const quit = () => void api.quit().catch(() => undefined);

export function Popover() {
  const { frame, machine, config, live } = useStore();
  const { run, toast } = useActions();
  // The window may have nowhere to open (no browser can be started from here): say so.
  const openWindow = (route?: string) => void api.openWindow(route).catch((err: unknown) => toast(failureToast(err)));
  const update = useUpdateStatus();
  if (!frame) return <div className="popover popover-empty">Reading {THIS_COMPUTER}…</div>;

  const v = frame.verdict;
  const lead = leadInsight(frame);
  const others = otherInsights(frame);
  const free = offersFree(frame);
  const tiles = popoverTiles(frame, live.slice(-45), config?.networkUnit ?? "bytes");
  const hogs = topHogs(frame.groups ?? []);
  const scale = config?.cpuScale ?? "mac";
  const cores = machine?.cores ?? 8;
  const la = lead?.action;

  return (
    <div className="popover">
      <header className="pop-head">
        <span className="pop-brand">
          <DotGridMark size={14} />
          <span>brevolin</span>
        </span>
        <span className="mark num">{`${frame.system.processCount} PROC · ${(frame.groups ?? []).length} APPS`}</span>
      </header>

      <section className={`pop-verdict ${v.level}`}>
        <VerdictIcon level={v.level} size={20} />
        <div className="text">
          <div className="headline">{v.headline}</div>
          {v.detail && <div className="detail">{v.detail}</div>}
        </div>
      </section>

      {(la || free) && (
        <div className="pop-actions">
          {la && (
            <Button variant="primary" onClick={() => run(la.kind, la.target)}>
              {la.label}
            </Button>
          )}
          {free && (
            <Button variant={la ? "secondary" : "primary"} onClick={() => run("clean-reclaimable", "reclaimable")}>
              {`Free ${formatBytes(v.reclaimableBytes)} safely`}
            </Button>
          )}
        </div>
      )}

      <div className="pop-tiles">
        {tiles.map((t) => (
          <button key={t.label} type="button" className={`pop-tile${t.accent ? " accent" : ""}`} onClick={() => openWindow(t.route)}>
            <span className="mark">{t.label}</span>
            <span className="pop-figure">
              <b className="num">{t.value}</b>
              <span className="unit num">{t.unit}</span>
            </span>
            <TrendLine values={t.trail} height={16} max={t.max} />
          </button>
        ))}
      </div>

      <div className="pop-scroll">
        {others.length > 0 && (
          <section>
            <div className="pop-heading">
              <span className="mark">Needs you</span>
              {others.length >= 2 && (
                <button type="button" className="pop-more mark" onClick={() => openWindow("overview")}>
                  {`+${others.length - 1} MORE →`}
                </button>
              )}
            </div>
            <div className="pop-card">
              <InsightRow insight={others[0]} compact />
            </div>
          </section>
        )}
        <section>
          <div className="pop-heading"><span className="mark">Hogging right now</span></div>
          <div className="pop-hogs">
            {hogs.map((g, i) => (
              <button key={g.id} type="button" className="pop-hog" data-group={g.id} onClick={() => openWindow("cpu")}>
                <AppIcon path={g.iconPath} kind={g.kind} tool={g.tool} name={g.name} size={18} />
                <span className="name ellipsis">{g.name}</span>
                <span className={`cpu num${i === 0 && g.kind !== "system" ? " first" : ""}`}>{formatCpu(g.cpu, scale, cores)}</span>
                <span className="mem num">{formatBytes(g.memory)}</span>
              </button>
            ))}
          </div>
        </section>
      </div>

      {update?.available && (
        <button type="button" className="pop-update" onClick={() => openWindow("settings")}>
          <ArrowDownToLine size={15} color="var(--ember)" />
          <span className="text ellipsis">{`Brevolin ${update.available} is ready`}</span>
          <span className="go mark">INSTALL →</span>
        </button>
      )}

      <footer className="pop-foot">
        <Button className="open" onClick={() => openWindow()}>
          <AppWindow size={15} />
          Open Brevolin
        </Button>
        <Button className="icon" aria-label="Settings" title="Settings" onClick={() => openWindow("settings")}>
          <Settings size={15} />
        </Button>
        <Button className="icon" aria-label="Quit Brevolin" title="Quit Brevolin" onClick={quit}>
          <Power size={15} />
        </Button>
      </footer>
    </div>
  );
}
