// Where sound goes, how loud, and who makes it: the default devices, the apps with sound open
// and their loudness, and every output and input. Polls `audio` on its own timer.
import { useCallback, useEffect, useMemo, useState } from "react";
import { Bluetooth, Cable, Headphones, Laptop, Mic, Monitor, Smartphone, Speaker, Usb, Volume1, Airplay } from "lucide-react";
import { pageNow } from "../../lib/pageClock";
import { api } from "../../bridge/api";
import { AppIcon } from "../../kit/AppIcon";
import { Button } from "../../kit/Button";
import { Card, SectionHeading } from "../../kit/Card";
import { EmptyState } from "../../kit/EmptyState";
import { StatCell } from "../../kit/StatCell";
import { Tag } from "../../kit/Status";
import { AUDIO_ASK, AUDIO_DENIED, AUDIO_SETTINGS_BUTTON, AUDIO_UNSUPPORTED, audioHandBack, osName } from "../../lib/words";
import { PageFrame } from "../../shell/PageFrame";
import { useStore } from "../../store/StoreProvider";
import type { AudioApp, AudioDevice, MixerStatus } from "../../store/types";
import { deviceLine, listenersVerb, microphoneCell, percentText, playersText, rateText, SERVER_REFUSED, SERVER_UNREAD, serverRefused, transportLabel } from "./audioText";
import { LevelSlider, MuteButton } from "./LevelSlider";
import { keyedThrottle } from "./throttle";
import { useAudioReport } from "./useAudioReport";
import "./audio.css";

const HOLD_MS = 2500; // on the page's own clock (pageNow), which a wall clock set back does not hold

interface Held { volume: number | null; muted: boolean | null; until: number }
type DeviceChange = { id: number; output: boolean; default?: boolean; volume?: number; muted?: boolean };

function TransportIcon({ transport, output }: { transport: string; output: boolean }) {
  const size = 15;
  switch (transport) {
    case "built-in": return <Laptop size={size} />;
    case "bluetooth": return output ? <Headphones size={size} /> : <Bluetooth size={size} />;
    case "usb": return <Usb size={size} />;
    case "display": return <Monitor size={size} />;
    case "airplay": return <Airplay size={size} />;
    case "thunderbolt": return <Cable size={size} />;
    case "iphone": return <Smartphone size={size} />;
    default: return <Speaker size={size} />;
  }
}

function Equaliser() {
  return <span className="eq" role="img" aria-label="Playing"><i /><i /><i /></span>;
}

export function AudioPage() {
  const { frame } = useStore();
  const { report, fetchNow } = useAudioReport();
  const [mixerAnswer, setMixerAnswer] = useState<MixerStatus | null>(null);
  const [lastError, setLastError] = useState<string | null>(null);
  const [held, setHeld] = useState<Map<string, Held>>(() => new Map());
  const [, setTick] = useState(0);

  // Re-render when a held value runs out, so the report's value shows again.
  useEffect(() => {
    if (held.size === 0) return;
    const next = Math.min(...[...held.values()].map((h) => h.until)) - pageNow();
    const t = setTimeout(() => {
      setHeld((m) => new Map([...m].filter(([, h]) => h.until > pageNow())));
      setTick((n) => n + 1);
    }, Math.max(0, next) + 10);
    return () => clearTimeout(t);
  }, [held]);

  const hold = useCallback((key: string, volume: number | null, muted: boolean | null) => {
    setHeld((m) => new Map(m).set(key, { volume, muted, until: pageNow() + HOLD_MS }));
  }, []);
  const heldValue = (key: string): Held | undefined => {
    const h = held.get(key);
    return h && h.until > pageNow() ? h : undefined;
  };

  const throttles = useMemo(() => ({
    app: keyedThrottle<{ key: string; volume: number; muted: boolean }>((_, c) => {
      api.setAppLoudness(c.key, c.volume, c.muted).then(
        (status) => {
          setMixerAnswer(status as MixerStatus);
          setLastError(null);
        },
        (e: unknown) => setLastError(String(e instanceof Error ? e.message : e)),
      );
    }),
    device: keyedThrottle<DeviceChange>((_, c) => {
      api.setAudioDevice(c.id, c.output, { default: c.default, volume: c.volume, muted: c.muted }).then(
        () => { if (c.default) fetchNow(); },
        (e: unknown) => setLastError(String(e instanceof Error ? e.message : e)),
      );
    }),
  }), [fetchNow]);
  useEffect(() => () => { throttles.app.cancel(); throttles.device.cancel(); }, [throttles]);

  if (!report) return <PageFrame title="Audio" />;

  const mixer: MixerStatus = mixerAnswer ?? report.mixer;
  const appsOff = mixer === "unsupported";
  const defaultOut = report.outputs.find((d) => d.isDefault) ?? null;
  const defaultIn = report.inputs.find((d) => d.isDefault) ?? null;
  const listeners = report.apps.filter((a) => a.listening);
  const players = report.apps.filter((a) => a.playing);

  const appLevel = (a: AudioApp) => {
    const h = heldValue(`app:${a.key}`);
    return { volume: h?.volume ?? a.volume, muted: h?.muted ?? a.muted };
  };
  const deviceLevel = (d: AudioDevice) => {
    const h = heldValue(`dev:${d.id}`);
    return { volume: h ? h.volume : d.volume, muted: h?.muted ?? d.muted ?? false };
  };
  const setApp = (a: AudioApp, volume: number, muted: boolean) => {
    hold(`app:${a.key}`, volume, muted);
    throttles.app.push(a.key, { key: a.key, volume, muted });
  };
  const setDevice = (d: AudioDevice, output: boolean, change: { volume?: number; muted?: boolean }) => {
    const now = deviceLevel(d);
    hold(`dev:${d.id}`, change.volume ?? now.volume, change.muted ?? now.muted);
    // Each control throttles on its own: a slider's waiting call must not swallow a mute.
    throttles.device.push(`dev:${d.id}:${change.volume !== undefined ? "volume" : "muted"}`, { id: d.id, output, ...change });
  };
  const makeDefault = (d: AudioDevice, output: boolean) =>
    throttles.device.push(`dev:${d.id}:default`, { id: d.id, output, default: true });

  const outLevel = defaultOut ? deviceLevel(defaultOut) : null;
  const listenerNames = listeners.map((a) => a.name).join(", ");
  const noServer = report.mixer === "unsupported";
  const refused = serverRefused(report);

  const deviceRows = (devices: AudioDevice[], output: boolean) => devices.map((d) => {
    const { volume, muted } = deviceLevel(d);
    const canSlide = volume !== null && d.canSetVolume;
    return (
      <div key={d.id} className={`audio-row${d.isDefault ? " current" : ""}`}>
        <span className={`audio-tile${d.isDefault ? " current" : ""}`}><TransportIcon transport={d.transport} output={output} /></span>
        <div className="who">
          <div className="title">
            <span className="name" title={d.name}>{d.name}</span>
            {d.isDefault ? <Tag tone="good">In use</Tag> : (
              <Button size="sm" variant="ghost" className="switch-to" onClick={() => makeDefault(d, output)}>Switch to this</Button>
            )}
          </div>
          <div className="line">{deviceLine(d.transport, d.sampleRate, d.inUse && !d.isDefault)}</div>
        </div>
        {canSlide ? (
          <>
            <LevelSlider value={volume ?? 0} muted={muted} label={`${d.name} ${output ? "volume" : "input level"}`}
              onChange={(v) => setDevice(d, output, muted && v > 0 ? { volume: v, muted: false } : { volume: v })} />
            <span className={`pct${muted ? " off" : ""}`}>{percentText(volume ?? 0, muted)}</span>
          </>
        ) : (
          <span className="on-device">{output ? "Volume set on the device" : "Level set on the device"}</span>
        )}
        <MuteButton muted={muted} input={!output} disabled={!d.canMute} onToggle={() => setDevice(d, output, { muted: !muted })} />
      </div>
    );
  });

  return (
    <PageFrame title="Audio" subtitle="Where sound goes, how loud, and who is making it">
      <div className="audio-stats">
        <StatCell label="Output" value={defaultOut ? defaultOut.name : refused ? "—" : "None"}
          sub={defaultOut ? [transportLabel(defaultOut.transport), rateText(defaultOut.sampleRate)].filter(Boolean).join(" · ") : noServer ? "no sound server" : refused ? SERVER_REFUSED : "no output device"} />
        <StatCell label="Level" value={!outLevel ? "—" : outLevel.muted ? "Off" : Math.round((outLevel.volume ?? 0) * 100)}
          unit={outLevel && !outLevel.muted ? "%" : undefined} sub={noServer ? "no sound server" : refused ? SERVER_REFUSED : playersText(players)} />
        <StatCell label="Microphone" accent={listeners.length > 0} {...microphoneCell(listeners, defaultIn, noServer, refused)} />
      </div>

      {listeners.length > 0 && (
        <div className="audio-banner ember" role="status">
          <Mic size={15} />
          <span><b>{listenerNames}</b> {listenersVerb(listeners.length)} using {defaultIn ? `the ${defaultIn.name}` : "a microphone"} right now.</span>
        </div>
      )}

      {/* Without a sound server nothing can be counted or listed: the banner says so, once. */}
      <SectionHeading title="Loudness by app" right={noServer || refused ? undefined : report.apps.length} />
      {mixer !== "ready" && (
        <div className="audio-banner mixer-banner">
          <span className="grow">{mixer === "unsupported" ? AUDIO_UNSUPPORTED : mixer === "denied" ? AUDIO_DENIED : AUDIO_ASK}</span>
          {mixer === "denied" && (
            <Button size="sm" onClick={() => { api.openAudioPrivacy().catch((e: unknown) => setLastError(String(e instanceof Error ? e.message : e))); }}>
              {AUDIO_SETTINGS_BUTTON}
            </Button>
          )}
        </div>
      )}
      {lastError && <p className="audio-error" role="alert">{lastError}</p>}
      {report.apps.length === 0 ? (noServer || refused ? null : (
        <Card>
          <EmptyState icon={<Volume1 size={22} />} title="No app has sound open"
            body="Apps appear here as soon as they open an audio connection — before the first sound — so you can set their level ahead of time." />
        </Card>
      )) : (
        <Card className="audio-list">
          {report.apps.map((a) => {
            const { volume, muted } = appLevel(a);
            const status = a.playing ? "Playing now" : a.listening ? "Listening" : "Sound open, quiet";
            return (
              <div key={a.key} className="audio-row current" data-key={a.key}>
                <AppIcon path={a.iconPath} name={a.name} kind="app" size={24} />
                <div className="who">
                  <div className="title">
                    <span className="name" title={a.name}>{a.name}</span>
                    {a.playing && <Equaliser />}
                    {a.listening && <Tag tone="ember"><Mic size={10} />Mic</Tag>}
                  </div>
                  <div className="line">{status}{a.controlled && volume < 0.999 ? " · held at your level" : ""}</div>
                </div>
                <LevelSlider value={volume} muted={muted} label={`${a.name} loudness`} disabled={appsOff}
                  onChange={(v) => setApp(a, v, false)} />
                <span className={`pct${muted ? " off" : ""}`}>{percentText(volume, muted)}</span>
                <MuteButton muted={muted} disabled={appsOff} onToggle={() => setApp(a, volume, !muted)} />
              </div>
            );
          })}
        </Card>
      )}
      <p className="audio-note">{audioHandBack(osName(frame?.groups))}</p>

      {!(noServer && report.outputs.length === 0 && report.inputs.length === 0) && (
        <>
          <SectionHeading title="Speakers & headphones" right={refused ? undefined : report.outputs.length} />
          <Card className="audio-list">{report.outputs.length ? deviceRows(report.outputs, true) : <p className="audio-none">{refused ? SERVER_UNREAD : "No speakers or headphones"}</p>}</Card>
          <SectionHeading title="Microphones" right={refused ? undefined : report.inputs.length} />
          <Card className="audio-list">{report.inputs.length ? deviceRows(report.inputs, false) : <p className="audio-none">{refused ? SERVER_UNREAD : "No microphones"}</p>}</Card>
        </>
      )}
    </PageFrame>
  );
}
