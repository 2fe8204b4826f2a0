// Pulse: the whole computer on one page — the verdict with its action, then one tile per part
// or concern, in four fixed rows.
import type { ReactNode } from "react";
import { api } from "../bridge/api";
import { formatDuration } from "../format/format";
import { useDrawer } from "../hogs/AppDrawer";
import { leadInsight, offersFree, otherInsights } from "../lib/insights";
import { fetchesReport, liveWindow, ROW_BASIS, rowOf, tileRows, type TileId } from "../lib/pulseTiles";
import { PageFrame } from "../shell/PageFrame";
import { useStore } from "../store/StoreProvider";
import type { AudioReport, BluetoothReport, PortEntry } from "../store/types";
import { useRefetchOnFrame } from "../store/useRefetchOnFrame";
import type { PageProps } from "./pageProps";
import {
  GraphicsTile, MemoryTile, NetworkTile, PowerTile, ProcessorTile, StorageTile, ThermalsTile, type TileProps,
} from "./pulse/MachineTiles";
import { AccessoriesTile, AgentsTile, AudioTile, NeedsYouTile, ServersTile, TodayTile, UsingMostTile } from "./pulse/OtherTiles";
import { ShareButton } from "./pulse/ShareButton";
import { VerdictBanner } from "./pulse/VerdictBanner";
import "./pulse/pulse.css";

const none = () => Promise.resolve(null);

export function PulsePage({ go }: PageProps) {
  const { frame, machine, config, live } = useStore();
  const drawer = useDrawer();
  const wantAudio = fetchesReport("audio", config);
  const wantBluetooth = fetchesReport("bluetooth", config);
  const wantPorts = fetchesReport("ports", config);
  // A report whose tile is off is not asked for, and switching it off forgets the last answer.
  const audio = useRefetchOnFrame<AudioReport | null>(wantAudio ? api.audio : none, 3_000, [wantAudio]);
  const bluetooth = useRefetchOnFrame<BluetoothReport | null>(wantBluetooth ? () => api.bluetooth(false) : none, 30_000, [wantBluetooth]);
  const ports = useRefetchOnFrame<PortEntry[] | null>(wantPorts ? api.ports : none, 10_000, [wantPorts]);

  if (!frame || !machine) return <PageFrame title="Pulse" />;

  const lead = leadInsight(frame);
  const others = otherInsights(frame);
  const props: TileProps = {
    frame, machine, live: liveWindow(live), go, openApp: drawer.open,
    cpuScale: config?.cpuScale ?? "mac", networkUnit: config?.networkUnit ?? "bytes", temperatureUnit: config?.temperatureUnit ?? "c",
  };
  const audioOk = !!audio && Array.isArray(audio.outputs);
  const btOk = !!bluetooth && Array.isArray(bluetooth.devices);
  const portsOk = Array.isArray(ports);
  const rows = tileRows(config, { audio: audioOk, bluetooth: btOk, ports: portsOk });

  const tile = (id: TileId): ReactNode => {
    switch (id) {
      case "cpu": return <ProcessorTile key={id} {...props} />;
      case "memory": return <MemoryTile key={id} {...props} />;
      case "disk": return <StorageTile key={id} {...props} />;
      case "power": return <PowerTile key={id} {...props} />;
      case "thermals": return <ThermalsTile key={id} {...props} />;
      case "network": return <NetworkTile key={id} {...props} />;
      case "needs": return <NeedsYouTile key={id} frame={frame} others={others} hasLead={!!lead} go={go} />;
      case "ai": return <AgentsTile key={id} {...props} />;
      case "most": return <UsingMostTile key={id} {...props} />;
      case "gpu": return <GraphicsTile key={id} {...props} />;
      case "audio": return <AudioTile key={id} report={audio!} go={go} />;
      case "accessories": return <AccessoriesTile key={id} report={bluetooth!} go={go} />;
      case "projects": return <ServersTile key={id} ports={ports!} go={go} />;
      case "today": return <TodayTile key={id} go={go} />;
    }
  };

  return (
    <PageFrame
      title="Pulse"
      subtitle={`${machine.model} · ${machine.chip} · up ${formatDuration(frame.system.uptimeSecs)}`}
      controls={<ShareButton frame={frame} machine={machine} />}
    >
      <VerdictBanner verdict={frame.verdict} lead={lead} free={offersFree(frame)} />
      {rows.map((ids) => (
        <div key={ids[0]} className="pulse-row" style={{ ["--basis" as string]: `${ROW_BASIS[rowOf(ids[0]) - 1]}px` }}>
          {ids.map(tile)}
        </div>
      ))}
    </PageFrame>
  );
}
