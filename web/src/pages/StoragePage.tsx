import { useCallback, useMemo } from "react";
import { api } from "../bridge/api";
import { RangeSwitch } from "../charts/Glyphs";
import { isDayRange, palette } from "../charts/palette";
import { TimeSeriesChart } from "../charts/TimeSeriesChart";
import { formatBytes, formatRate, splitBytes, splitRate } from "../format/format";
import { ROOT_DISK } from "../lib/words";
import { useStandardColumns } from "../hogs/columns";
import { CellMeter } from "../kit/CellMeter";
import { ioColumn, type Column } from "../lib/hogRows";
import { diskUse } from "../lib/diskUse";
import { chartPoints, rangeBytes, TODAY_COVERS, unitOfTotal } from "../lib/machinePages";
import { ChartCard } from "../machine/ChartCard";
import { Figure, FigureStrip } from "../machine/FigureStrip";
import { HogsSection } from "../machine/HogsSection";
import { PageFrame } from "../shell/PageFrame";
import { useStore } from "../store/StoreProvider";
import { useHistoryPoints } from "../store/useHistory";
import { useRefetchOnFrame } from "../store/useRefetchOnFrame";
import type { Totals } from "../store/types";
import type { PageProps } from "./pageProps";

const GB = 1024 ** 3;
const SERIES = [
  { key: "read", label: "Read ↑", color: palette.one },
  { key: "write", label: "Write ↓", color: palette.two },
];
const COLUMNS: Column[] = ([
  { key: "disk", label: "Disk", value: (g) => g.diskReadBps + g.diskWriteBps, render: (g) => formatRate(g.diskReadBps + g.diskWriteBps), color: "bar", width: 96 },
  { key: "read", label: "Read", value: (g) => g.diskReadBps, render: (g) => formatRate(g.diskReadBps), width: 90 },
  { key: "write", label: "Write", value: (g) => g.diskWriteBps, render: (g) => formatRate(g.diskWriteBps), width: 90 },
] satisfies Column[]).map(ioColumn);

export function StoragePage({ range, setRange }: PageProps) {
  const { frame } = useStore();
  const { points, known: rangeKnown } = useHistoryPoints(range);
  const totals = useRefetchOnFrame<Totals>(useCallback(() => api.totals(), []), 10_000);
  const { ram } = useStandardColumns();
  const data = useMemo(() => chartPoints(points, (p) => [p.diskRead, p.diskWrite], (p) => p.topDisk), [points]);
  const columns = useMemo(() => [...COLUMNS, ram], [ram]);
  if (!frame) return null;

  const d = frame.system.disk;
  const used = diskUse(d);
  const [freeN, freeU] = splitBytes(d.free, 1);
  const [rN, rU] = splitRate(d.readBps);
  const [wN, wU] = splitRate(d.writeBps);
  // The program's own count, the same whichever range is picked.
  const today = totals && typeof totals.diskWrittenToday === "number" ? totals.diskWrittenToday : null;
  const written = today !== null ? splitBytes(today, 1) : null;
  // Shown side by side with today's writes, so rounded as they are; not known until the range's
  // points come.
  const moved = (key: "diskRead" | "diskWrite") => (rangeKnown ? formatBytes(rangeBytes(points, key), 1) : "—");

  return (
    <PageFrame title="Storage" subtitle={`${formatBytes(d.total, 0)} ${ROOT_DISK}`} controls={<RangeSwitch range={range} onChange={setRange} />}>
      <div className="machine-stack">
        <FigureStrip>
          <Figure label="Space left" value={freeN} unit={unitOfTotal(freeU, formatBytes(d.total))} size="lg" accent={d.free < 10 * GB}
            sub={`${used.percent} used`} below={<CellMeter value={used.share} cells={30} height={9} warn={0.9} />} />
          <Figure label="Read rate" value={rN} unit={rU} sub={`${moved("diskRead")} in ${range}`} />
          <Figure label="Write rate" value={wN} unit={wU} sub={`${moved("diskWrite")} in ${range}`} />
          <Figure label="Today's writes" value={written ? written[0] : "—"} unit={written ? written[1] : undefined} sub={TODAY_COVERS} />
        </FigureStrip>
        <ChartCard label="Reads and writes">
          <TimeSeriesChart data={data} series={SERIES} now={[d.readBps, d.writeBps]} fmt={(v) => formatRate(v)} height={290} annotatePeak={false} days={isDayRange(range)} />
        </ChartCard>
      </div>
      <HogsSection resource="Storage I/O" note="right now" groups={frame.groups.filter((g) => g.kind !== "system")} columns={columns} />
    </PageFrame>
  );
}
