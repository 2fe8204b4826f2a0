// Stand-ins for the pages that come later: enough to exercise the shell, the kit, the charts and
// the action flow with real data.
import { Construction } from "lucide-react";
import { Card } from "../kit/Card";
import { EmptyState } from "../kit/EmptyState";
import { TimeSeriesChart, type Series } from "../charts/TimeSeriesChart";
import { BatteryGlyph, CompositionBar, CoreBars, RangeSwitch } from "../charts/Glyphs";
import { isDayRange, palette } from "../charts/palette";
import type { ChartPoint } from "../charts/chartMath";
import { formatBytes, formatPercent, formatRate, formatTemperature } from "../format/format";
import { useStore } from "../store/StoreProvider";
import { useHistory } from "../store/useHistory";
import type { Group, SysPoint } from "../store/types";
import { HogTable } from "../hogs/HogTable";
import { useStandardColumns } from "../hogs/columns";
import { PageFrame } from "../shell/PageFrame";
import type { PageProps } from "./pageProps";

export type { PageProps };

const GB = 1024 ** 3;

interface ChartSpec { series: Series[]; pick: (p: SysPoint) => number[]; fmt: (v: number) => string; max?: number; tickBase?: number }

const SPECS = new Map<string, ChartSpec>([
  ["cpu", { series: [{ key: "cpu", label: "Processor", color: palette.one }], pick: (p) => [p.cpu], fmt: (v) => formatPercent(v), max: 100 }],
  ["memory", { series: [{ key: "mem", label: "Used", color: palette.one }], pick: (p) => [p.memUsed], fmt: (v) => formatBytes(v, 0), tickBase: GB }],
  ["disk", { series: [{ key: "r", label: "↑ Read", color: palette.one }, { key: "w", label: "↓ Write", color: palette.two }], pick: (p) => [p.diskRead, p.diskWrite], fmt: (v) => formatRate(v) }],
  ["network", { series: [{ key: "in", label: "↓ In", color: palette.one }, { key: "out", label: "↑ Out", color: palette.two }], pick: (p) => [p.netIn, p.netOut], fmt: (v) => formatRate(v) }],
  ["gpu", { series: [{ key: "gpu", label: "Graphics", color: palette.one }], pick: (p) => [p.gpu], fmt: (v) => formatPercent(v), max: 100 }],
  ["energy", { series: [{ key: "bat", label: "Battery", color: palette.one }], pick: (p) => [p.battery], fmt: (v) => formatPercent(v), max: 100 }],
  ["thermals", { series: [{ key: "t", label: "Processor", color: palette.one }], pick: (p) => [p.cpuTemp], fmt: (v) => formatTemperature(v) }],
]);

const toChart = (points: SysPoint[], pick: ChartSpec["pick"]): ChartPoint[] =>
  points.map((p) => ({ t: p.t, v: pick(p), hog: p.topCpu ? p.topCpu[0] : null }));

export function MachinePlaceholder({ route, title, range, setRange }: PageProps & { route: string; title: string }) {
  const spec = SPECS.get(route)!;
  const points = useHistory(range);
  const { frame, machine } = useStore();
  const s = frame?.system;
  return (
    <PageFrame title={title} controls={<RangeSwitch range={range} onChange={setRange} />}>
      <Card className="pad">
        <TimeSeriesChart data={toChart(points, spec.pick)} series={spec.series} fmt={spec.fmt} max={spec.max} tickBase={spec.tickBase} days={isDayRange(range)} />
      </Card>
      {route === "cpu" && s && (
        <Card className="pad glyph-card">
          <CoreBars values={s.cpu.perCore ?? []} efficiency={machine?.efficiencyCores ?? 0} />
        </Card>
      )}
      {route === "memory" && s && (
        <Card className="pad glyph-card">
          <CompositionBar
            total={s.memory.total}
            parts={[
              { key: "app", label: "App", value: s.memory.app, color: palette.one },
              { key: "wired", label: "Wired", value: s.memory.wired, color: palette.two },
              { key: "compressed", label: "Compressed", value: s.memory.compressed, color: palette.three },
              { key: "cached", label: "Cached", value: s.memory.cached, color: palette.meter, muted: true },
            ]}
          />
        </Card>
      )}
      {frame && <HogsOf groups={frame.groups} />}
      {route === "energy" && s?.power && (
        <Card className="pad glyph-card">
          <BatteryGlyph level={s.power.level} charging={s.power.charging} />
        </Card>
      )}
    </PageFrame>
  );
}

function HogsOf({ groups }: { groups: Group[] }) {
  const { cpu, ram } = useStandardColumns();
  return <HogTable groups={groups} columns={[cpu, ram]} trend="cpu" />;
}

export function GenericPlaceholder({ title }: { title: string }) {
  return (
    <PageFrame title={title}>
      <EmptyState icon={<Construction size={28} />} title={title} body="This page is on its way." />
    </PageFrame>
  );
}
