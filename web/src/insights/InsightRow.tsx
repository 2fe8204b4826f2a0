// One finding, in a compact form (popover, Pulse's "Needs you") and a full form (Agents).
import { BellOff, Info, OctagonAlert, TriangleAlert } from "lucide-react";
import { api } from "../bridge/api";
import { useActions } from "../actions/ActionsProvider";
import { TrendLine } from "../charts/TrendLine";
import { AppIcon } from "../kit/AppIcon";
import { Button } from "../kit/Button";
import { formatAgo } from "../format/format";
import { useStore } from "../store/StoreProvider";
import type { Insight } from "../store/types";
import "./insights.css";

function SeverityGlyph({ severity, size }: { severity: string; size: number }) {
  if (severity === "critical") return <OctagonAlert size={size} color="var(--critical)" aria-label="critical" />;
  if (severity === "warning") return <TriangleAlert size={size} color="var(--warning)" aria-label="warning" />;
  return <Info size={size} color="var(--ink-3)" aria-label="info" />;
}

// Hides an insight for a day and says nothing: the row goes when a later frame no longer carries
// it. The settings are read again so a later save from this page keeps the snooze.
export function useSnooze(): (id: string) => void {
  const { reloadConfig } = useStore();
  return (id) => {
    api.snoozeInsight(id, 24).then(reloadConfig, () => {});
  };
}

export function InsightRow({
  insight, compact = false, onOpen,
}: { insight: Insight; compact?: boolean; onOpen?: (groupId: string) => void }) {
  const { run } = useActions();
  const snooze = useSnooze();
  const a = insight.action;
  const opens = !!(insight.groupId && onOpen);
  const action = a && (
    <Button variant="primary" size="sm" className="insight-action" onClick={() => run(a.kind, a.target)}>
      {a.label}
    </Button>
  );
  const bell = (
    <Button variant="ghost" size="sm" className="insight-snooze" title="Hide this for a day" aria-label="Hide this for a day" onClick={() => snooze(insight.id)}>
      <BellOff size={14} />
    </Button>
  );
  const evidence = (insight.evidence ?? []).filter((v) => Number.isFinite(v));
  return (
    <div className={`insight ${compact ? "compact" : "full"}`} data-insight={insight.id}>
      <div className="insight-icon">
        {insight.iconPath ? (
          <>
            <AppIcon path={insight.iconPath} size={compact ? 20 : 24} />
            <span className="plate"><SeverityGlyph severity={insight.severity} size={compact ? 9 : 10} /></span>
          </>
        ) : (
          <span className="square"><SeverityGlyph severity={insight.severity} size={compact ? 12 : 14} /></span>
        )}
      </div>
      <div className="insight-text">
        <div className="insight-head">
          <button
            type="button"
            className={`insight-title${opens ? " opens" : ""}`}
            tabIndex={opens ? 0 : -1}
            onClick={opens ? () => onOpen!(insight.groupId!) : undefined}
          >
            {insight.title}
          </button>
          {!compact && <span className="insight-age num">{formatAgo(insight.firstSeen)}</span>}
        </div>
        {insight.detail && <div className="insight-detail">{insight.detail}</div>}
        {!compact && insight.advice && <div className="insight-advice">{insight.advice}</div>}
        {compact && (
          <div className="insight-buttons">
            {action}
            {bell}
          </div>
        )}
      </div>
      {!compact && (
        <div className="insight-side">
          {evidence.length > 3 && (
            <div className="insight-trend"><TrendLine values={evidence} height={24} /></div>
          )}
          <div className="insight-buttons">
            {bell}
            {action}
          </div>
        </div>
      )}
    </div>
  );
}
