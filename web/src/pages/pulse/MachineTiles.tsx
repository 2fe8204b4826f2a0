// The tiles for the machine's parts: processor, memory, storage, battery or power, heat,
// traffic and graphics.
import { BatteryMedium, Cpu, Gauge, HardDrive, MemoryStick, Network, Plug, Thermometer } from "lucide-react";
import { TimeSeriesChart } from "../../charts/TimeSeriesChart";
import { Sparkline } from "../../charts/Sparkline";
import { palette } from "../../charts/palette";
import type { ChartPoint } from "../../charts/chartMath";
import { formatBytes, formatCpu, type RateUnit } from "../../format/format";
import { CellMeter } from "../../kit/CellMeter";
import {
  batteryFigure, gpuFigure, memoryFigure, networkFigure, powerFigure, processorFigure, storageFigure, thermalsFigure,
} from "../../lib/pulseFigures";
import { usingTheMost } from "../../lib/hogRows";
import { energyMeasured } from "../../lib/machinePages";
import { ENERGY_NOT_MEASURED } from "../../lib/words";
import type { Frame, MachineInfo, SysPoint } from "../../store/types";
import { Headline, NoteText, PulseTile, UsingMostChip } from "./PulseTile";

export interface TileProps {
  frame: Frame; machine: MachineInfo; live: SysPoint[]; go: (route: string) => void; openApp: (id: string) => void;
  cpuScale: "mac" | "core"; networkUnit: RateUnit; temperatureUnit: "c" | "f";
}

const fin = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);

export function ProcessorTile({ frame, machine, live, go, openApp, cpuScale }: TileProps) {
  const f = processorFigure(frame.system.cpu);
  const top = usingTheMost(frame.groups, (g) => g.cpu);
  const data: ChartPoint[] = live.map((p) => ({ t: p.t, v: [p.cpu], hog: p.topCpu ? p.topCpu[0] : null }));
  return (
    <PulseTile id="cpu" icon={Cpu} title="Processor" flag={f.flag} onOpen={() => go("cpu")}>
      <div className="pt-top">
        <Headline value={f.value} unit={f.unit} accent={f.accent} />
        {top && <UsingMostChip group={top} value={formatCpu(top.cpu, cpuScale, machine.cores)} onOpen={openApp} />}
      </div>
      <TimeSeriesChart
        data={data} series={[{ key: "cpu", label: "Processor", color: palette.one }]} max={100}
        fmt={(v) => `${Math.round(v)}%`} height={150} average={false} nowInSummary={false} empty="Readings start now."
        current={{ v: fin(frame.system.cpu.total), t: frame.t }} peakFmt={(v) => `${v.toFixed(0)}%`}
      />
    </PulseTile>
  );
}

export function MemoryTile({ frame, live, go, openApp }: TileProps) {
  const m = frame.system.memory;
  const f = memoryFigure(m);
  const top = usingTheMost(frame.groups, (g) => g.memory);
  const data: ChartPoint[] = live.map((p) => ({ t: p.t, v: [p.memUsed], hog: null }));
  return (
    <PulseTile id="memory" icon={MemoryStick} title="Memory" flag={f.flag} onOpen={() => go("memory")}>
      <div className="pt-top">
        <Headline value={f.value} unit={f.unit} accent={f.accent} />
        {top && <UsingMostChip group={top} value={formatBytes(top.memory)} onOpen={openApp} />}
      </div>
      <TimeSeriesChart
        data={data} series={[{ key: "mem", label: "Memory used", color: palette.one }]} max={fin(m.total) || undefined}
        fmt={(v) => formatBytes(v, 0)} height={150} average={false} nowInSummary={false} empty="Readings start now."
        current={{ v: fin(m.used), t: frame.t }} peakFmt={(v) => formatBytes(v, 1)}
      />
    </PulseTile>
  );
}

export function StorageTile({ frame, go }: TileProps) {
  const f = storageFigure(frame.system.disk);
  return (
    <PulseTile id="disk" icon={HardDrive} title="Storage" flag={f.flag} onOpen={() => go("disk")}>
      <Headline value={f.value} unit={f.unit} accent={f.accent} />
      <div className="pt-meter"><CellMeter value={f.used} cells={24} height={8} warn={0.9} /></div>
      <NoteText note={f.note} />
    </PulseTile>
  );
}

export function PowerTile({ frame, machine, go }: TileProps) {
  const p = frame.system.power;
  if (!p && !energyMeasured(machine)) {
    return (
      <PulseTile id="power" icon={Plug} title="Power" onOpen={() => go("energy")}>
        <NoteText note={ENERGY_NOT_MEASURED} />
      </PulseTile>
    );
  }
  if (!p) {
    const f = powerFigure(frame.system.appsWatts);
    return (
      <PulseTile id="power" icon={Plug} title="Power" onOpen={() => go("energy")}>
        <Headline value={f.value} unit={f.unit} />
        <NoteText note={f.note} />
      </PulseTile>
    );
  }
  const f = batteryFigure(p);
  return (
    <PulseTile id="power" icon={BatteryMedium} title="Battery" flag={f.flag} onOpen={() => go("energy")}>
      <Headline value={f.value} unit={f.unit} accent={f.accent} />
      <div className="pt-meter">
        <CellMeter value={fin(p.level) / 100} cells={24} height={8} color={f.low ? palette.alert : palette.meter} />
      </div>
      <NoteText note={f.note} />
    </PulseTile>
  );
}

export function ThermalsTile({ frame, live, go, temperatureUnit }: TileProps) {
  const f = thermalsFigure(frame.system, temperatureUnit);
  const temps = live.map((p) => p.cpuTemp).filter((v) => v > 0);
  return (
    <PulseTile id="thermals" icon={Thermometer} title="Thermals" flag={f.flag} onOpen={() => go("thermals")}>
      <Headline value={f.value} unit={f.unit} accent={f.accent} />
      <div className="pt-spark"><Sparkline values={temps} baseline={20} max={105} height={36} live /></div>
      <NoteText note={f.note} />
    </PulseTile>
  );
}

export function NetworkTile({ frame, live, go, networkUnit }: TileProps) {
  const f = networkFigure(frame.system.network, networkUnit);
  return (
    <PulseTile id="network" icon={Network} title="Network" onOpen={() => go("network")}>
      <Headline value={f.value} unit={f.unit} />
      <div className="pt-spark"><Sparkline values={live.map((p) => fin(p.netIn) + fin(p.netOut))} baseline={0} height={36} live /></div>
      <NoteText note={f.note} />
    </PulseTile>
  );
}

export function GraphicsTile({ frame, live, go }: TileProps) {
  const f = gpuFigure(frame.system.gpu);
  return (
    <PulseTile id="gpu" icon={Gauge} title="Graphics" flag={f.flag} onOpen={() => go("gpu")}>
      <Headline value={f.value} unit={f.unit} />
      {frame.system.gpu && <div className="pt-spark"><Sparkline values={live.map((p) => p.gpu)} max={100} baseline={0} height={36} live /></div>}
      <NoteText note={f.note} />
    </PulseTile>
  );
}
