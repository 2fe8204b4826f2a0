import { useCallback, useMemo } from "react";
import { api } from "../bridge/api";
import { RangeSwitch } from "../charts/Glyphs";
import { isDayRange, palette } from "../charts/palette";
import { TimeSeriesChart } from "../charts/TimeSeriesChart";
import { formatBytes, formatRate, splitBytes, splitRate, type RateUnit } from "../format/format";
import { ioColumn, type Column } from "../lib/hogRows";
import { chartPoints, rangeBytes, TODAY_COVERS } from "../lib/machinePages";
import { ChartCard } from "../machine/ChartCard";
import { Figure, FigureStrip } from "../machine/FigureStrip";
import { HogsSection } from "../machine/HogsSection";
import { PageFrame } from "../shell/PageFrame";
import { useStore } from "../store/StoreProvider";
import { useHistoryPoints } from "../store/useHistory";
import { useRefetchOnFrame } from "../store/useRefetchOnFrame";
import type { Totals } from "../store/types";
import type { PageProps } from "./pageProps";

const SERIES = [
  { key: "in", label: "Down ↓", color: palette.one },
  { key: "out", label: "Up ↑", color: palette.two },
];

function columnsFor(unit: RateUnit): Column[] {
  return ([
    { key: "net", label: "Network", value: (g) => g.netInBps + g.netOutBps, render: (g) => formatRate(g.netInBps + g.netOutBps, unit), color: "bar", width: 100 },
    { key: "in", label: "Down", value: (g) => g.netInBps, render: (g) => formatRate(g.netInBps, unit), width: 92 },
    { key: "out", label: "Up", value: (g) => g.netOutBps, render: (g) => formatRate(g.netOutBps, unit), width: 92 },
  ] satisfies Column[]).map(ioColumn);
}

export function TrafficPage({ range, setRange }: PageProps) {
  const { frame, config } = useStore();
  const { points, known: rangeKnown } = useHistoryPoints(range);
  const totals = useRefetchOnFrame<Totals>(useCallback(() => api.totals(), []), 15_000);
  const unit: RateUnit = config?.networkUnit ?? "bytes";
  const columns = useMemo(() => columnsFor(unit), [unit]);
  const data = useMemo(() => chartPoints(points, (p) => [p.netIn, p.netOut], (p) => p.topNet), [points]);
  if (!frame) return null;

  const n = frame.system.network;
  const [inN, inU] = splitRate(n.inBps, unit);
  const [outN, outU] = splitRate(n.outBps, unit);
  const known = totals && typeof totals.netInToday === "number" ? totals : null;
  const today = known ? splitBytes(known.netInToday, 1) : null;
  const week = known ? splitBytes(known.netInWeek, 1) : null;
  // Not known until the range's points come.
  const moved = (key: "netIn" | "netOut") => (rangeKnown ? formatBytes(rangeBytes(points, key), 1) : "—");

  return (
    <PageFrame title="Traffic" subtitle="Every interface except loopback" controls={<RangeSwitch range={range} onChange={setRange} />}>
      <div className="machine-stack">
        <FigureStrip>
          <Figure label="Inbound" value={inN} unit={inU} size="lg" sub={`${moved("netIn")} received in ${range}`} />
          <Figure label="Outbound" value={outN} unit={outU} sub={`${moved("netOut")} sent in ${range}`} />
          <Figure label="Today" value={today ? today[0] : "—"} unit={today ? `${today[1]} in` : undefined}
            sub={known ? `${formatBytes(known.netOutToday, 1)} out · ${TODAY_COVERS}` : TODAY_COVERS} />
          <Figure label="Last 7 days" value={week ? week[0] : "—"} unit={week ? `${week[1]} in` : undefined}
            sub={known ? `${formatBytes(known.netOutWeek, 1)} out · ${formatBytes(n.inTotal, 1)} in since startup` : undefined} />
        </FigureStrip>
        <ChartCard label="Download and upload">
          <TimeSeriesChart data={data} series={SERIES} now={[n.inBps, n.outBps]} fmt={(v) => formatRate(v, unit)} height={290} annotatePeak={false} days={isDayRange(range)} />
        </ChartCard>
      </div>
      <HogsSection
        resource="Traffic" note="averaged over 30 s" groups={frame.groups.filter((g) => g.kind !== "system")} columns={columns}
        footer="Per-app traffic comes from the kernel's TCP counters, read every 30 seconds."
      />
    </PageFrame>
  );
}
