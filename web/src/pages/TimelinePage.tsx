import { useCallback, useMemo, useState } from "react";
import { History } from "lucide-react";
import { api } from "../bridge/api";
import { palette } from "../charts/palette";
import { TimeSeriesChart } from "../charts/TimeSeriesChart";
import { formatBytes, formatClock, formatDuration, formatPercent } from "../format/format";
import { AppIcon } from "../kit/AppIcon";
import { Segmented } from "../kit/Button";
import { SectionHeading } from "../kit/Card";
import { EmptyState } from "../kit/EmptyState";
import { ioMeasured } from "../lib/hogRows";
import { chartPoints, energyMeasured } from "../lib/machinePages";
import {
  biggestHogs, freedTotal, historyRangeFor, metricsFor, PERIODS, place, recordBars, RECORDS_SHOWN, valueText, freed, type Metric, type Period,
} from "../lib/timeline";
import { osName } from "../lib/words";
import { ChartCard } from "../machine/ChartCard";
import { PageFrame } from "../shell/PageFrame";
import { useStore } from "../store/StoreProvider";
import { useHistory } from "../store/useHistory";
import { useRefetchOnFrame } from "../store/useRefetchOnFrame";
import type { ActionRecord, Usage } from "../store/types";
import "./timeline.css";

const GB = 1024 ** 3;
const EMPTY = "Brevolin hasn't been running long enough for this range.";

export function TimelinePage() {
  const { frame, machine } = useStore();
  const [period, setPeriod] = useState<Period>("24h");
  const [metric, setMetric] = useState<Metric>("cpu");
  const points = useHistory(historyRangeFor(period));
  const usage = useRefetchOnFrame<Usage[]>(useCallback(() => api.usage(period), [period]), 30_000, [period]);
  const log = useRefetchOnFrame<ActionRecord[]>(useCallback(() => api.actionLog(), []), 10_000);
  const days = period === "7d" || period === "30d";
  const cpu = useMemo(() => chartPoints(points, (p) => [p.cpu], (p) => p.topCpu), [points]);
  const mem = useMemo(() => chartPoints(points, (p) => [p.memUsed], (p) => p.topMem), [points]);
  const unmeasured = useMemo(() => new Set((frame?.groups ?? []).filter((g) => !ioMeasured(g)).map((g) => g.id)), [frame]);
  const hogs = useMemo(() => biggestHogs(Array.isArray(usage) ? usage : [], metric, unmeasured), [usage, metric, unmeasured]);
  const records = Array.isArray(log) ? log : [];
  const total = freedTotal(records);
  const os = osName(frame?.groups);

  return (
    <PageFrame
      title="Timeline" subtitle="Thirty days, stored locally"
      controls={<Segmented value={period} options={PERIODS} onChange={setPeriod} label="Period" />}
    >
      <div className="timeline-charts">
        <ChartCard label="CPU">
          <TimeSeriesChart data={cpu} series={[{ key: "cpu", label: "CPU", color: palette.one }]} max={100} fmt={(v) => formatPercent(v)} height={230} days={days} empty={EMPTY} />
        </ChartCard>
        <ChartCard label="Memory used">
          <TimeSeriesChart data={mem} series={[{ key: "mem", label: "Used", color: palette.one }]} max={machine?.memory || undefined} tickBase={GB}
            fmt={(v) => formatBytes(v, 0)} height={230} days={days} empty={EMPTY} />
        </ChartCard>
      </div>

      <SectionHeading title="Biggest hogs" right={<Segmented value={metric} options={metricsFor(energyMeasured(machine))} onChange={setMetric} label="Metric" />} />
      <div className="card timeline-hogs">
        {hogs.length === 0 ? (
          <EmptyState title="No usage recorded for this period yet" />
        ) : (
          hogs.map((h, i) => (
            <div key={h.usage.id} className={`timeline-hog${i === 0 ? " first" : ""}`} data-usage={h.usage.id}>
              <span className="num place">{place(i)}</span>
              <AppIcon path={h.usage.iconPath} kind={h.usage.kind} name={h.usage.name} size={20} />
              <span className="name ellipsis" title={h.usage.name}>{h.usage.name}</span>
              <span className="bar"><i style={{ width: `${h.fraction * 100}%` }} /></span>
              <span className="num value">{valueText(h.usage, metric, h.measured)}</span>
              <span className="num peak">{`PEAK ${formatBytes(h.usage.peakMemory)} · ${formatDuration(h.usage.seconds)}`}</span>
            </div>
          ))
        )}
      </div>

      <SectionHeading title="What Brevolin did" right={total > 0 ? `${formatBytes(total)} FREED IN TOTAL` : undefined} />
      <div className="card timeline-records">
        {records.length === 0 ? (
          <EmptyState
            icon={<History size={28} />} title="Nothing yet"
            body={`Every quit, stop and clean-up is recorded here with what Brevolin expected to free and what ${os} actually gave back.`}
          />
        ) : (
          records.slice(0, RECORDS_SHOWN).map((r, i) => {
            const bars = recordBars(r);
            return (
              <div key={`${r.t}:${i}`} className="timeline-record">
                <div className="what">
                  <div className="summary">{r.summary}</div>
                  <div className="num when">{formatClock(r.t, true).toUpperCase()}</div>
                </div>
                <div className="bars">
                  <span className="mark">Expected</span>
                  <span className="bar bar-expected"><i style={{ width: `${bars.expected * 100}%` }} /></span>
                  <span className="num">{formatBytes(r.predictedBytes)}</span>
                  <span className="mark">Measured</span>
                  <span className="bar bar-measured"><i style={{ width: `${bars.measured * 100}%` }} /></span>
                  <span className="num">{formatBytes(freed(r))}</span>
                </div>
              </div>
            );
          })
        )}
      </div>
    </PageFrame>
  );
}
