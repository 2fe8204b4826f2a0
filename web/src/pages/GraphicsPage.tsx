import { useMemo } from "react";
import { RangeSwitch } from "../charts/Glyphs";
import { isDayRange, palette } from "../charts/palette";
import { TimeSeriesChart } from "../charts/TimeSeriesChart";
import { formatPercent, splitBytes } from "../format/format";
import { CellMeter } from "../kit/CellMeter";
import { chartPoints, largestOf, meanOf } from "../lib/machinePages";
import { COMPUTER, osName } from "../lib/words";
import { ChartCard, Explain } from "../machine/ChartCard";
import { Figure, FigureStrip } from "../machine/FigureStrip";
import { PageFrame } from "../shell/PageFrame";
import { useStore } from "../store/StoreProvider";
import { useHistory } from "../store/useHistory";
import type { PageProps } from "./pageProps";

const SERIES = [{ key: "gpu", label: "GPU", color: palette.one }];

export function GraphicsPage({ range, setRange }: PageProps) {
  const { frame } = useStore();
  const points = useHistory(range);
  // Nothing says which app uses the GPU, so no app is named at a point of its load.
  const data = useMemo(() => chartPoints(points, (p) => [p.gpu], () => null), [points]);
  if (!frame) return null;
  const gpu = frame.system.gpu;
  const controls = <RangeSwitch range={range} onChange={setRange} />;
  if (!gpu) {
    return (
      // No name to give beside the title: the panel says what is missing.
      <PageFrame title="Graphics" controls={controls}>
        <div className="card gpu-none">{`This ${COMPUTER} does not report GPU statistics.`}</div>
      </PageFrame>
    );
  }
  const [memN, memU] = splitBytes(gpu.memoryUsed, 1);
  return (
    <PageFrame title="Graphics" subtitle={gpu.name} controls={controls}>
      <div className="machine-stack">
        <FigureStrip>
          <Figure label="Load" value={gpu.utilization.toFixed(0)} unit="%" size="lg" accent={gpu.utilization >= 90} sub={gpu.name}
            below={<CellMeter value={gpu.utilization / 100} cells={30} height={9} warn={0.85} />} />
          <Figure label="Memory" value={memN} unit={memU} sub="shared with the system" />
          <Figure label={`Avg · ${range}`} value={meanOf(points, (p) => p.gpu, 0).toFixed(0)} unit="%" />
          <Figure label={`Peak · ${range}`} value={Math.max(gpu.utilization, largestOf(points, (p) => p.gpu, 0)).toFixed(0)} unit="%" />
        </FigureStrip>
        <ChartCard label="Utilisation">
          <TimeSeriesChart data={data} series={SERIES} now={[gpu.utilization]} max={100} fmt={(v) => formatPercent(v)} height={250} days={isDayRange(range)}
            current={{ v: gpu.utilization, t: frame.t }} peakFmt={(v) => `${v.toFixed(0)}%`} />
        </ChartCard>
      </div>
      <Explain>
        {`${osName(frame.groups)} doesn't tell other apps how much of the GPU each one uses, so Brevolin shows the whole GPU rather than guessing per app.`}
      </Explain>
    </PageFrame>
  );
}
