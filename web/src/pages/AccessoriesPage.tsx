// Accessories: the Bluetooth devices this computer knows and the batteries they report.
import { Bluetooth, Headphones, Keyboard, Mouse, MousePointer2, Smartphone, Speaker, Tablet, Watch, type LucideIcon } from "lucide-react";
import { api } from "../bridge/api";
import { BatteryGlyph } from "../charts/Glyphs";
import { palette } from "../charts/palette";
import { Card, SectionHeading } from "../kit/Card";
import { EmptyState } from "../kit/EmptyState";
import { StatCell } from "../kit/StatCell";
import { Tag } from "../kit/Status";
import { bluetoothCell, budMeters, deviceLine, isLow, lowestBattery } from "../lib/accessories";
import { NO_BLUETOOTH_ADAPTER, OS_FALLBACK, THIS_COMPUTER, osName, settingsPath } from "../lib/words";
import { PageFrame } from "../shell/PageFrame";
import { useStore } from "../store/StoreProvider";
import type { BluetoothDevice, BluetoothReport } from "../store/types";
import { useRefetchOnFrame } from "../store/useRefetchOnFrame";
import type { PageProps } from "./pageProps";
import "./accessories.css";

const ICONS = new Map<string, LucideIcon>([
  ["mouse", Mouse], ["keyboard", Keyboard], ["trackpad", MousePointer2], ["headphones", Headphones], ["speaker", Speaker],
  ["phone", Smartphone], ["watch", Watch], ["tablet", Tablet],
]);

const fetchReport = () => api.bluetooth(true) as Promise<BluetoothReport>;

function isReport(v: unknown): v is BluetoothReport {
  return !!v && typeof v === "object" && Array.isArray((v as BluetoothReport).devices);
}

function Meter({ label, value }: { label: string; value: number }) {
  const lit = Math.round(Math.min(100, Math.max(0, value)) / 10);
  const low = isLow(value);
  return (
    <div className="bud-meter">
      <span className="mark">{label}</span>
      <span className="cells" role="img" aria-label={`${label} ${value}%`}>
        {Array.from({ length: 10 }, (_, i) => (
          <i key={i} style={i < lit ? { background: low ? palette.alert : palette.meter } : undefined} />
        ))}
      </span>
      <span className={`num level${low ? " low" : ""}`}>{value}%</span>
    </div>
  );
}

function DeviceLine({ d }: { d: BluetoothDevice }) {
  const Icon = ICONS.get(d.kind) ?? Bluetooth;
  const meters = budMeters(d);
  const sub = deviceLine(d);
  return (
    <div className={`device${d.connected ? " connected" : ""}`}>
      <span className="device-tile"><Icon size={18} /></span>
      <div className="device-text">
        <div className="device-name">
          <span className="ellipsis">{d.name}</span>
          {d.connected ? <Tag tone="good">Connected</Tag> : <Tag>Paired</Tag>}
        </div>
        {sub && <div className="muted ellipsis small">{sub}</div>}
      </div>
      <div className="device-battery">
        {meters.length > 0 ? (
          <div className="bud-meters">{meters.map((m) => <Meter key={m.label} label={m.label} value={m.value} />)}</div>
        ) : d.battery == null ? (
          <span className="muted small">No battery reported</span>
        ) : (
          <>
            <BatteryGlyph level={d.battery} charging={false} />
            <span className={`num level${isLow(d.battery) ? " low" : ""}`}>{d.battery}%</span>
          </>
        )}
      </div>
    </div>
  );
}

export function AccessoriesPage(_: PageProps) {
  const { frame } = useStore();
  const answer = useRefetchOnFrame(fetchReport, 10_000);
  const report = isReport(answer) ? answer : null;
  if (!report) return <PageFrame title="Accessories" />;

  const connected = report.devices.filter((d) => d.connected);
  const paired = report.devices.filter((d) => !d.connected);
  const lowest = lowestBattery(report.devices);
  const radio = bluetoothCell(report);
  const os = frame ? osName(frame.groups) : OS_FALLBACK;

  if (!radio) {
    return (
      <PageFrame title="Accessories" subtitle="Bluetooth devices and their batteries">
        <Card>
          <EmptyState icon={<Bluetooth size={26} />} title={NO_BLUETOOTH_ADAPTER}
            body={`Accessories and their batteries show up here once ${THIS_COMPUTER} has a Bluetooth adapter.`} />
        </Card>
      </PageFrame>
    );
  }

  return (
    <PageFrame title="Accessories" subtitle="Bluetooth devices and their batteries">
      <Card className="stat-strip">
        <StatCell label="Bluetooth" value={radio.value} sub={radio.sub} />
        <StatCell label="Connected" value={connected.length} sub={`${paired.length} more paired`} />
        {lowest ? (
          <StatCell label="Lowest battery" value={lowest.value} unit="%" accent={isLow(lowest.value)} sub={lowest.device.name} />
        ) : (
          <StatCell label="Lowest battery" value="—" sub="nothing connected reports one" />
        )}
      </Card>
      <SectionHeading title="Connected" right={connected.length} />
      <Card>
        {connected.length === 0 ? (
          <EmptyState
            icon={<Bluetooth size={26} />}
            title="Nothing connected right now"
            body="Devices appear here the moment they connect, with their battery when they report one."
          />
        ) : (
          connected.map((d, i) => <DeviceLine key={`${i}:${d.name}`} d={d} />)
        )}
      </Card>
      {paired.length > 0 && (
        <>
          <SectionHeading title="Paired" right={paired.length} />
          <Card>{paired.map((d, i) => <DeviceLine key={`${i}:${d.name}`} d={d} />)}</Card>
          <p className="section-note">
            Battery levels for devices that aren't connected are the last ones {os} saw. Pair and forget devices in {settingsPath("Bluetooth")}.
          </p>
        </>
      )}
    </PageFrame>
  );
}
