import { useCallback, useMemo, useState } from "react";
import { Thermometer } from "lucide-react";
import { api } from "../bridge/api";
import { RangeSwitch } from "../charts/Glyphs";
import { isDayRange, palette } from "../charts/palette";
import { TimeSeriesChart } from "../charts/TimeSeriesChart";
import { formatTemperature } from "../format/format";
import { SectionHeading } from "../kit/Card";
import { CellMeter } from "../kit/CellMeter";
import { EmptyState } from "../kit/EmptyState";
import { Tag } from "../kit/Status";
import { chartPoints, groupedInt } from "../lib/machinePages";
import {
  axisDegrees, emptyPlaces, fanShare, headline, NO_SENSORS, partExplanation, partMeter, PARTS_HEADING, STATE_BADGES, temperatureChartPoints, thermalsSubtitle, warmestPart,
} from "../lib/thermals";
import { osName } from "../lib/words";
import { ChartCard } from "../machine/ChartCard";
import { PageFrame } from "../shell/PageFrame";
import { useStore } from "../store/StoreProvider";
import { useHistory } from "../store/useHistory";
import { useRefetchOnFrame } from "../store/useRefetchOnFrame";
import type { Fan, SensorPart, SensorReading, SensorsReport } from "../store/types";
import type { PageProps } from "./pageProps";
import "./thermals.css";

const TONE_COLOR = new Map([["critical", "var(--critical)"], ["warning", "var(--warning)"]]);

function PartMeter({ celsius, part, cells, temp }: { celsius: number | null; part: SensorPart; cells: number; temp: (c: number) => string }) {
  return (
    <div className="part-meter" role="img" aria-label={celsius === null ? "off" : temp(celsius)}>
      {partMeter(celsius, part, cells).map((c, i) => (
        <i key={i} style={{ background: c.lit ? c.color : `color-mix(in srgb, ${c.color} 14%, var(--panel-3))` }} />
      ))}
    </div>
  );
}

export function ThermalsPage({ range, setRange }: PageProps) {
  const { frame, config } = useStore();
  const points = useHistory(range);
  const report = useRefetchOnFrame<SensorsReport>(useCallback(() => api.sensors(), []), 4000);
  const [picked, setPicked] = useState<string | null>(null);
  const [chipNames, setChipNames] = useState(false);
  const unit = config?.temperatureUnit ?? "c";
  const temp = useCallback((c: number) => formatTemperature(c, unit), [unit]);
  const tempPoints = useMemo(() => temperatureChartPoints(points, unit), [points, unit]);
  const fanPoints = useMemo(() => chartPoints(points.filter((p) => p.fan > 0), (p) => [p.fan], () => null), [points]);
  if (!frame) return null;

  const summary = frame.system.sensors;
  const controls = <RangeSwitch range={range} onChange={setRange} />;
  const subtitle = thermalsSubtitle(summary);
  if (!summary || summary.sensorCount === 0) {
    return (
      <PageFrame title="Thermals" subtitle={subtitle} controls={controls}>
        <div className="card"><EmptyState icon={<Thermometer size={28} />} title={NO_SENSORS} /></div>
      </PageFrame>
    );
  }

  const os = osName(frame.groups);
  const parts = Array.isArray(report?.parts) ? report.parts : null;
  const readings = Array.isArray(report?.sensors) ? report.sensors : [];
  const head = headline(parts, frame.system.thermal, temp, os);
  const fan: Fan | undefined = summary.fans?.[0];
  const selectedKey = picked ?? warmestPart(parts ?? [])?.key ?? null;
  const selected = parts?.find((p) => p.key === selectedKey) ?? null;
  const selectedReadings = selected ? readings.filter((r) => r.group === selected.key) : [];

  return (
    <PageFrame title="Thermals" subtitle={subtitle} controls={controls}>
      <div className={`card thermal-head${fan ? " with-fan" : ""}`}>
        <div className="thermal-headline">
          <Thermometer size={22} color={(head.tone && TONE_COLOR.get(head.tone)) || "var(--good)"} />
          <div>
            <div className="thermal-title">
              <span>{head.title}</span>
              {head.word && head.tone && <Tag tone={head.tone}>{head.word}</Tag>}
            </div>
            {head.body && <p className="thermal-body">{head.body}</p>}
          </div>
        </div>
        {fan && <FanColumn fan={fan} />}
      </div>

      <SectionHeading title={PARTS_HEADING} right="Select a part to see its sensors" />
      <div className="part-grid">
        {(parts ?? []).map((p) => (
          <PartTile key={p.key} part={p} os={os} temp={temp} selected={p.key === selected?.key} onSelect={() => setPicked(p.key)} />
        ))}
        {parts && Array.from({ length: emptyPlaces(parts.length) }, (_, i) => <div key={`empty-${i}`} className="part-tile empty" aria-hidden />)}
      </div>

      {selected && selectedReadings.length > 0 && (
        <SensorPanel part={selected} readings={selectedReadings} temp={temp} chipNames={chipNames} onToggle={() => setChipNames((v) => !v)} />
      )}

      <div className={`thermal-charts${fan ? " with-fan" : ""}`}>
        <ChartCard label="Processor temperature">
          <TimeSeriesChart data={tempPoints} series={[{ key: "cpu", label: "Processor", color: palette.one }]} fmt={axisDegrees}
            height={240} days={isDayRange(range)} empty="Temperature history starts now." />
        </ChartCard>
        {fan && (
          <ChartCard label="Fan speed">
            <TimeSeriesChart data={fanPoints} series={[{ key: "fan", label: "Fan", color: palette.one }]} max={fan.max > 0 ? fan.max : undefined}
              fmt={(v) => `${(v / 1000).toFixed(1)}k`} height={240} average={false} days={isDayRange(range)}
              empty="The fan has been off. It starts only when the chip needs it." />
          </ChartCard>
        )}
      </div>
      <p className="explain">Read directly from the chip's own sensors, without a helper or an admin password. Parts that are switched off report nothing and show as Off.</p>
    </PageFrame>
  );
}

function FanColumn({ fan }: { fan: Fan }) {
  const off = !(fan.rpm >= 1);
  const share = fanShare(fan.rpm, fan.max);
  return (
    <div className="thermal-fan">
      <div className="thermal-fan-top">
        <span className="mark">Fan</span>
        <span className="muted">{off ? "off" : `${Math.round(share * 100)}% of max`}</span>
      </div>
      <div className="thermal-fan-value num">
        {off ? <b>Off</b> : (<><b>{groupedInt(fan.rpm)}</b><span className="unit">rpm</span></>)}
      </div>
      <CellMeter value={share} cells={24} height={8} warn={0.8} />
      <div className="muted thermal-fan-note">{off ? "Cool enough to stay silent" : `Up to ${groupedInt(fan.max)} rpm`}</div>
    </div>
  );
}

function PartTile({ part, os, temp, selected, onSelect }: { part: SensorPart; os: string; temp: (c: number) => string; selected: boolean; onSelect: () => void }) {
  const idle = part.state === "idle";
  const c = typeof part.hottest === "number" && Number.isFinite(part.hottest) ? part.hottest : null;
  const badge = STATE_BADGES.get(part.state);
  return (
    <button type="button" className={`part-tile${selected ? " selected" : ""}`} aria-pressed={selected} onClick={onSelect} data-part={part.key}>
      <span className="mark ellipsis">{part.label}</span>
      <span className="part-value">
        <b className={`num${idle ? " faint" : part.state === "hot" ? " hot" : ""}`}>{idle || c === null ? "Off" : temp(c)}</b>
        {badge && <Tag tone={badge.tone}>{badge.word}</Tag>}
      </span>
      <span className="part-explain">{idle ? "Switched off to save power" : partExplanation(part.key, os)}</span>
      <PartMeter celsius={c} part={part} cells={30} temp={temp} />
      <span className="part-scale num">
        <span>warm at {temp(part.warmAt)}</span>
        <span>limit {temp(part.limit)}</span>
      </span>
    </button>
  );
}

function SensorPanel({ part, readings, temp, chipNames, onToggle }: {
  part: SensorPart; readings: SensorReading[]; temp: (c: number) => string; chipNames: boolean; onToggle: () => void;
}) {
  return (
    <div className="card sensor-panel">
      <div className="sensor-panel-head">
        <span className="sensor-panel-title">{part.label}</span>
        <span className="muted">{`${readings.length} ${readings.length === 1 ? "sensor" : "sensors"}`}</span>
        <button type="button" className="btn ghost sm sensor-toggle" onClick={onToggle}>{chipNames ? "Hide chip names" : "Show chip names"}</button>
      </div>
      <div className="sensor-grid">
        {readings.map((r) => (
          <div key={`${r.name}:${r.label}`} className="sensor-line">
            <span className="sensor-label">
              <span className="ellipsis" title={r.name}>{r.label}</span>
              {chipNames && <span className="sensor-chip num ellipsis">{r.name}</span>}
            </span>
            <PartMeter celsius={r.celsius} part={part} cells={20} temp={temp} />
            <span className={`num sensor-temp${r.celsius >= part.hotAt ? " hot" : ""}`}>{temp(r.celsius)}</span>
          </div>
        ))}
      </div>
    </div>
  );
}
