import { useMemo } from "react";
import { BatteryGlyph, RangeSwitch } from "../charts/Glyphs";
import { isDayRange, palette } from "../charts/palette";
import { TimeSeriesChart } from "../charts/TimeSeriesChart";
import { formatMinutes, formatPercent, formatTemperature, formatWatts } from "../format/format";
import { useStandardColumns } from "../hogs/columns";
import type { Column } from "../lib/hogRows";
import { chartPoints, energyMeasured, groupedInt, powerSubtitle } from "../lib/machinePages";
import { COMPUTER, ENERGY_NOT_MEASURED } from "../lib/words";
import { EmptyState } from "../kit/EmptyState";
import { ChartCard, Explain } from "../machine/ChartCard";
import { Figure, FigureStrip } from "../machine/FigureStrip";
import { HogsSection } from "../machine/HogsSection";
import { PageFrame } from "../shell/PageFrame";
import { useStore } from "../store/StoreProvider";
import { useHistory } from "../store/useHistory";
import type { PageProps } from "./pageProps";

const SERIES = [{ key: "battery", label: "Charge", color: palette.one }];
const ENERGY: Column = { key: "energy", label: "Energy", value: (g) => g.energyW, render: (g) => formatWatts(g.energyW), color: "bar", width: 92 };

// "8.4 W" as number and unit.
const splitWatts = (w: number) => formatWatts(w).split(" ") as [string, string];

export function PowerPage({ range, setRange }: PageProps) {
  const { frame, config, machine } = useStore();
  const points = useHistory(range);
  const { cpu } = useStandardColumns();
  const columns = useMemo(() => [ENERGY, cpu], [cpu]);
  const measured = energyMeasured(machine);
  // The charge chart names the app using the most only where energy per app is measured.
  const data = useMemo(() => chartPoints(points, (p) => [p.battery], (p) => (measured ? p.topCpu : null)), [points, measured]);
  if (!frame) return null;

  const p = frame.system.power;
  const subtitle = powerSubtitle(p, `No battery in this ${COMPUTER}`);
  // Without per-app energy there is nothing to rank apps by: a table of 0 W would only look measured.
  const hogs = measured ? (
    <HogsSection resource="Power" note="CPU energy the kernel attributes to each app" groups={frame.groups.filter((g) => g.kind !== "system")} columns={columns} />
  ) : (
    <div className="card energy-unmeasured"><EmptyState title={ENERGY_NOT_MEASURED} /></div>
  );
  if (!p) return <PageFrame title="Power" subtitle={subtitle}>{hogs}</PageFrame>;

  const left = p.minutesToEmpty != null ? `${formatMinutes(p.minutesToEmpty)} left` : p.minutesToFull != null ? `full in ${formatMinutes(p.minutesToFull)}` : "estimating…";
  const [wN, wU] = splitWatts(Math.abs(p.watts));
  const [aN, aU] = splitWatts(frame.system.appsWatts);
  const temp = p.temperatureC == null ? null : formatTemperature(p.temperatureC, config?.temperatureUnit ?? "c");
  return (
    <PageFrame title="Power" subtitle={subtitle} controls={<RangeSwitch range={range} onChange={setRange} />}>
      <div className="machine-stack">
        <FigureStrip>
          <Figure label="Charge" value={p.level.toFixed(0)} unit="%" size="lg" accent={p.level <= 20 && !p.charging} sub={left}
            below={<BatteryGlyph level={p.level} charging={p.charging} />} />
          <Figure label={p.watts >= 0 ? "Charging at" : "Drawing"} value={wN} unit={wU} sub={`whole ${COMPUTER}`} />
          {measured && <Figure label="Apps" value={aN} unit={aU} sub="measured CPU energy" />}
          <Figure label="Health" value={p.health.toFixed(0)} unit="%" accent={p.health < 80} sub={`${groupedInt(p.cycleCount)} cycles`} />
          <Figure label="Temperature" value={temp ? temp.replace(/°[CF]$/, "") : "—"} unit={temp ? temp.slice(-2) : undefined} sub="battery" />
        </FigureStrip>
        <ChartCard label="Charge over time">
          <TimeSeriesChart data={data} series={SERIES} now={[p.level]} max={100} fmt={(v) => formatPercent(v)} height={230} annotatePeak={false} days={isDayRange(range)} />
        </ChartCard>
        {p.health < 80 && (
          <Explain>Below 80% health the battery holds noticeably less than new; most makers consider a battery due for service there.</Explain>
        )}
      </div>
      {hogs}
    </PageFrame>
  );
}
