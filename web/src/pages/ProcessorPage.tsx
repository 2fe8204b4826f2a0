import { useCallback, useMemo } from "react";
import { api } from "../bridge/api";
import { CoreBars, RangeSwitch } from "../charts/Glyphs";
import { isDayRange, palette } from "../charts/palette";
import { TimeSeriesChart } from "../charts/TimeSeriesChart";
import { formatPercent } from "../format/format";
import { useStandardColumns } from "../hogs/columns";
import { usingTheMost, type Column } from "../lib/hogRows";
import { chartPoints, cpuPeak, cpuSubtitle, meanOf, throttleText } from "../lib/machinePages";
import { osName } from "../lib/words";
import { ChartCard } from "../machine/ChartCard";
import { Figure, FigureStrip } from "../machine/FigureStrip";
import { HogsSection } from "../machine/HogsSection";
import { PageFrame } from "../shell/PageFrame";
import { SkeletonPage } from "../shell/SkeletonPage";
import { useStore } from "../store/StoreProvider";
import { useHistory } from "../store/useHistory";
import { useRefetchOnFrame } from "../store/useRefetchOnFrame";
import type { Totals } from "../store/types";
import type { PageProps } from "./pageProps";

export const procsColumn: Column = { key: "procs", label: "Procs", value: (g) => g.processCount, render: (g) => String(g.processCount), width: 72 };

const SERIES = [
  { key: "user", label: "User", color: palette.one },
  { key: "system", label: "System", color: palette.two },
];

export function ProcessorPage({ range, setRange }: PageProps) {
  const { frame, machine } = useStore();
  const points = useHistory(range);
  const totals = useRefetchOnFrame<Totals>(useCallback(() => api.totals(), []), 30_000);
  const { cpu, ram } = useStandardColumns();
  const data = useMemo(() => chartPoints(points, (p) => [p.cpuUser, p.cpuSystem], (p) => p.topCpu), [points]);
  if (!frame || !machine) return <SkeletonPage title="Processor" />;

  const s = frame.system;
  const total = s.cpu.total;
  const avg = meanOf(points, (p) => p.cpu, total);
  const peak = cpuPeak(points, total);
  const load = s.cpu.load ?? [];
  const hog = usingTheMost(frame.groups, (g) => g.cpu);
  const today = totals && typeof totals.cpuAvgToday === "number" ? ` · today ${formatPercent(totals.cpuAvgToday)}` : "";
  const footer = s.approximateCount > 0
    ? `${s.approximateCount} system processes are read through ps without admin rights; their figures are approximate (≈).`
    : undefined;

  return (
    <PageFrame title="Processor" subtitle={cpuSubtitle(machine)} controls={<RangeSwitch range={range} onChange={setRange} />}>
      <div className="machine-stack">
        <FigureStrip>
          <Figure label="Load" value={total.toFixed(0)} unit="%" size="lg" accent={total >= 85}
            sub={throttleText(s)} />
          <Figure label="User" value={s.cpu.user.toFixed(0)} unit="%" sub="apps" />
          <Figure label="System" value={s.cpu.system.toFixed(0)} unit="%" sub={osName(frame.groups)} />
          <Figure label={`Avg · ${range}`} value={avg.toFixed(0)} unit="%" sub={`peak ${formatPercent(peak)}${today}`} />
          <Figure label="Load" value={(load[0] ?? 0).toFixed(2)} sub={`${(load[1] ?? 0).toFixed(2)} · ${(load[2] ?? 0).toFixed(2)}`} />
        </FigureStrip>
        <div className="chart-pair">
          <ChartCard label="Utilisation" aside="Hover for details">
            <TimeSeriesChart data={data} series={SERIES} now={[s.cpu.user, s.cpu.system]} mode="stack" max={100} fmt={(v) => formatPercent(v)} height={286} days={isDayRange(range)}
              current={{ v: total, t: frame.t }} peakFmt={(v) => `${v.toFixed(0)}%`} />
          </ChartCard>
          <ChartCard label="Cores" aside={hog ? `hog · ${hog.name}` : ""}>
            <CoreBars values={s.cpu.perCore ?? []} efficiency={machine.efficiencyCores} height={274} />
          </ChartCard>
        </div>
      </div>
      <HogsSection
        resource="Processor" note={`${s.processCount} processes in ${frame.groups.length} apps`}
        groups={frame.groups} columns={[cpu, ram, procsColumn]} trend="cpu" footer={footer}
      />
    </PageFrame>
  );
}
