import { useMemo, useState } from "react";
import { CompositionBar, RangeSwitch } from "../charts/Glyphs";
import { isDayRange, palette } from "../charts/palette";
import { TimeSeriesChart } from "../charts/TimeSeriesChart";
import { formatBytes, formatPercent, splitBytes } from "../format/format";
import { useStandardColumns } from "../hogs/columns";
import { Segmented } from "../kit/Button";
import { DotLabel } from "../kit/Status";
import { usingTheMost } from "../lib/hogRows";
import { chartPoints, NO_SWAP, unitOfTotal } from "../lib/machinePages";
import { compressedIs, osName, WIRED_IS } from "../lib/words";
import { ChartCard, Explain } from "../machine/ChartCard";
import { Figure, FigureStrip, LegendChip } from "../machine/FigureStrip";
import { HogsSection } from "../machine/HogsSection";
import { PageFrame } from "../shell/PageFrame";
import { useStore } from "../store/StoreProvider";
import { useHistory } from "../store/useHistory";
import { procsColumn } from "./ProcessorPage";
import type { PageProps } from "./pageProps";

const GB = 1024 ** 3;
type Mode = "used" | "pressure";

const USED_SERIES = [
  { key: "app", label: "App", color: palette.one },
  { key: "wired", label: "Wired", color: palette.three },
  { key: "compressed", label: "Compressed", color: palette.two },
];
const PRESSURE_SERIES = [{ key: "pressure", label: "Pressure", color: palette.one }];

export function RamPage({ range, setRange }: PageProps) {
  const { frame } = useStore();
  const points = useHistory(range);
  const [mode, setMode] = useState<Mode>("used");
  const { cpu, ram } = useStandardColumns();
  const data = useMemo(
    () => mode === "used"
      ? chartPoints(points, (p) => [p.memApp, p.memWired, p.memCompressed], (p) => p.topMem)
      : chartPoints(points, (p) => [p.pressure], (p) => p.topMem),
    [points, mode],
  );
  if (!frame) return null;

  const m = frame.system.memory;
  const os = osName(frame.groups);
  const [usedN, usedU] = splitBytes(m.used, 1);
  const split = (v: number) => splitBytes(v, 1);
  const tone = m.pressure === "critical" ? "critical" : m.pressure === "warning" ? "warning" : "good";
  const heaviest = usingTheMost(frame.groups, (g) => g.memory);

  return (
    <PageFrame title="RAM" subtitle={`${formatBytes(m.total, 0)} installed`} controls={<RangeSwitch range={range} onChange={setRange} />}>
      <div className="machine-stack">
        <FigureStrip>
          <Figure label="Used" value={usedN} unit={unitOfTotal(usedU, formatBytes(m.total, 0))} size="lg" accent={m.pressure !== "normal"}
            sub={<DotLabel tone={tone}>{`pressure ${m.pressure} · ${formatPercent(m.pressurePct)}`}</DotLabel>} />
          <Figure label="App" value={split(m.app)[0]} unit={split(m.app)[1]} sub={<LegendChip color={palette.one}>in apps</LegendChip>} />
          <Figure label="Wired" value={split(m.wired)[0]} unit={split(m.wired)[1]} sub={<LegendChip color={palette.three}>{WIRED_IS}</LegendChip>} />
          <Figure label="Compressed" value={split(m.compressed)[0]} unit={split(m.compressed)[1]} sub={<LegendChip color={palette.two}>{compressedIs(m.compressed)}</LegendChip>} />
          {m.swapTotal > 0 ? (
            <Figure label="Swap" value={split(m.swapUsed)[0]} unit={split(m.swapUsed)[1]} accent={m.swapUsed > 4 * GB}
              sub={m.swapUsed > GB ? "some memory on disk" : "little on disk"} />
          ) : (
            <Figure label="Swap" value="None" sub={NO_SWAP} />
          )}
        </FigureStrip>
        <div className="card composition-card">
          <div className="chart-card-head">
            <span className="mark">Composition</span>
            <span className="chart-card-aside">{`${formatBytes(m.cached)} cached · ${formatBytes(m.free)} free`}</span>
          </div>
          <CompositionBar
            total={m.total} height={14}
            parts={[
              { key: "app", label: "App", value: m.app, color: palette.one },
              { key: "wired", label: "Wired", value: m.wired, color: palette.three },
              { key: "compressed", label: "Compressed", value: m.compressed, color: palette.two },
              { key: "cached", label: "Cached", value: m.cached, color: palette.meter, muted: true },
            ]}
          />
          <Explain>
            {`Cached files are only kept because the memory is free; ${os} drops them the moment anything needs room, so they don't count as used. Pressure, not the used figure, says whether you need more memory.`}
          </Explain>
        </div>
        <ChartCard
          label={mode === "used" ? "RAM over time" : "Pressure over time"}
          aside={<Segmented value={mode} label="Chart" onChange={setMode} options={[{ value: "used", label: "USED" }, { value: "pressure", label: "PRESSURE" }]} />}
        >
          {mode === "used" ? (
            <TimeSeriesChart key="used" data={data} series={USED_SERIES} now={[m.app, m.wired, m.compressed]} mode="stack" max={m.total} tickBase={GB} fmt={(v) => formatBytes(v, 0)} valueFmt={(v) => formatBytes(v, 1)} height={290} days={isDayRange(range)}
              current={{ v: m.used, t: frame.t }} peakFmt={(v) => formatBytes(v, 1)} />
          ) : (
            <TimeSeriesChart key="pressure" data={data} series={PRESSURE_SERIES} now={[m.pressurePct]} max={100} fmt={(v) => formatPercent(v)} height={290} days={isDayRange(range)}
              current={{ v: m.pressurePct, t: frame.t }} />
          )}
        </ChartCard>
      </div>
      <HogsSection
        resource="RAM" note={heaviest ? `heaviest · ${heaviest.name} ${formatBytes(heaviest.memory)}` : undefined}
        groups={frame.groups} columns={[ram, cpu, procsColumn]} trend="mem"
        footer="A trend that only climbs is a leak. Brevolin points it out and offers a restart."
      />
    </PageFrame>
  );
}
