// The tiles for concerns rather than parts: findings, agents, the heaviest apps, sound,
// accessories, servers and today's fixes.
import { useState } from "react";
import { Bluetooth, Bot, CalendarCheck, Check, Flame, TriangleAlert, Volume2, Waypoints } from "lucide-react";
import { api } from "../../bridge/api";
import { formatBytes, formatCpu, formatPercent, splitBytes } from "../../format/format";
import { InsightRow } from "../../insights/InsightRow";
import { AppIcon } from "../../kit/AppIcon";
import { Segmented } from "../../kit/Button";
import { CellMeter } from "../../kit/CellMeter";
import { Tag } from "../../kit/Status";
import { palette } from "../../charts/palette";
import { agentLists } from "../../lib/agents";
import {
  accessoriesNote, accessoryRows, agentsFlag, audioSummary, checksNote, barWidth, portsSummary, PULSE_STATE_WORDS, sessionLabel, todaySummary,
} from "../../lib/pulseFigures";
import type { ActionRecord, AudioReport, BluetoothReport, Frame, Insight, PortEntry, Usage } from "../../store/types";
import { useRefetchOnFrame } from "../../store/useRefetchOnFrame";
import { rankedUsers } from "../../lib/hogRows";
import { othersPort } from "../../lib/projects";
import { Headline, NoteText, PulseTile } from "./PulseTile";
import type { TileProps } from "./MachineTiles";

const fin = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);

export function NeedsYouTile({ frame, others, hasLead, go }: { frame: Frame; others: Insight[]; hasLead: boolean; go: (r: string) => void }) {
  if (!others.length) {
    return (
      <PulseTile id="needs" icon={Check} title="Needs you">
        <div className="pt-clear">
          <span className="badge"><Check size={16} /></span>
          <p>
            <b>{hasLead ? "Nothing else needs you." : "Nothing needs you."}</b>
            {checksNote(frame)}
          </p>
        </div>
      </PulseTile>
    );
  }
  return (
    <PulseTile id="needs" icon={TriangleAlert} title="Needs you" flag={{ word: String(others.length), tone: "warning" }}>
      <div className="pt-insights">
        {others.slice(0, 3).map((i) => <InsightRow key={i.id} insight={i} compact onOpen={() => go("ai")} />)}
      </div>
      {others.length > 3 && (
        <button type="button" className="pt-more" onClick={() => go("history")}>{`${others.length - 3} more →`}</button>
      )}
    </PulseTile>
  );
}

export function AgentsTile({ frame, go }: TileProps) {
  const sessions = agentLists(frame).agents;
  const flag = agentsFlag(frame);
  if (!sessions.length) {
    return (
      <PulseTile id="ai" icon={Bot} title="AI agents" flag={flag} onOpen={() => go("ai")}>
        <NoteText note="No coding agents running. Claude Code, Codex, Cursor and others show up here." />
      </PulseTile>
    );
  }
  const [value, unit] = splitBytes(sessions.reduce((a, s) => a + fin(s.memoryBytes), 0), 1);
  const top = sessions
    .map((s, i) => ({ s, i }))
    .sort((a, b) => fin(b.s.memoryBytes) - fin(a.s.memoryBytes) || a.i - b.i)
    .slice(0, 4)
    .map((x) => x.s);
  return (
    <PulseTile id="ai" icon={Bot} title="AI agents" flag={flag} onOpen={() => go("ai")}>
      <Headline value={value} unit={`${unit} held by agents`} />
      <div className="pt-rows">
        {top.map((s) => {
          const label = sessionLabel(s);
          const state = PULSE_STATE_WORDS.get(s.state);
          return (
            <div key={s.id} className="pt-row" data-session={s.id}>
              <span className="ellipsis" title={label.tip}>{label.text}</span>
              {state ? <Tag tone={state.tone}>{state.word}</Tag> : <Tag>{s.state}</Tag>}
              <span className="num muted">{formatBytes(s.memoryBytes)}</span>
            </div>
          );
        })}
      </div>
    </PulseTile>
  );
}

export function UsingMostTile({ frame, machine, go, openApp, cpuScale }: TileProps) {
  const [by, setBy] = useState<"cpu" | "memory">("cpu");
  const pick = (g: { cpu: number; memory: number }) => fin(by === "cpu" ? g.cpu : g.memory);
  const apps = rankedUsers(frame.groups, pick, 5);
  const first = apps.length ? pick(apps[0]) : 0;
  return (
    <PulseTile id="most" icon={Flame} title="Using the most" onOpen={() => go("cpu")}>
      <Segmented value={by} onChange={setBy} label="Using the most" options={[{ value: "cpu", label: "Processor" }, { value: "memory", label: "Memory" }]} />
      <div className="pt-most" key={by}>
        {apps.map((g, i) => (
          <button key={g.id} type="button" className="pt-most-row" data-group={g.id} onClick={() => openApp(g.id)}>
            <AppIcon path={g.iconPath} kind={g.kind} tool={g.tool} name={g.name} size={22} />
            <span className="text">
              <span className="line">
                <span className="name ellipsis">{g.name}</span>
                <span className={`num${i === 0 && g.kind !== "system" ? " first" : ""}`}>
                  {by === "cpu" ? formatCpu(g.cpu, cpuScale, machine.cores) : formatBytes(g.memory)}
                </span>
              </span>
              <span className="bar">
                <i
                  style={{ width: `${barWidth(pick(g), first)}%`, background: i === 0 && g.kind !== "system" ? palette.alert : palette.meter, animationDelay: `${i * 40}ms` }}
                />
              </span>
            </span>
          </button>
        ))}
      </div>
    </PulseTile>
  );
}

export function AudioTile({ report, go }: { report: AudioReport; go: (r: string) => void }) {
  const a = audioSummary(report);
  return (
    <PulseTile id="audio" icon={Volume2} title="Audio" flag={a.micOn ? { word: "Mic on", tone: "ember" } : null} onOpen={() => go("audio")}>
      <div className="pt-line">
        <span className="ellipsis">{a.output ?? "No output"}</span>
        {a.level && <span className="num muted">{a.level}</span>}
      </div>
      {a.meter !== null && <div className="pt-meter"><CellMeter value={a.meter} cells={24} height={6} /></div>}
      {a.note.length > 0 && <NoteText note={a.note} />}
    </PulseTile>
  );
}

export function AccessoriesTile({ report, go }: { report: BluetoothReport; go: (r: string) => void }) {
  const rows = accessoryRows(report);
  return (
    <PulseTile id="accessories" icon={Bluetooth} title="Accessories" onOpen={() => go("accessories")}>
      {rows.length === 0 ? (
        <NoteText note={accessoriesNote(report)} />
      ) : (
        <div className="pt-rows">
          {rows.map((d, i) => (
            <div key={i} className="pt-row accessory">
              <span className="ellipsis">{d.name}</span>
              {d.level === null ? (
                <span className="muted">connected</span>
              ) : (
                <>
                  <span className="meter"><CellMeter value={d.level / 100} cells={10} height={6} color={d.level <= 15 ? palette.alert : palette.meter} /></span>
                  <span className={`num${d.level <= 15 ? " ember" : ""}`}>{formatPercent(d.level)}</span>
                </>
              )}
            </div>
          ))}
        </div>
      )}
    </PulseTile>
  );
}

export function ServersTile({ ports: all, go }: { ports: PortEntry[]; go: (r: string) => void }) {
  // The user's servers, those whose program cannot be read too: the ports other accounts and
  // the OS hold are on the Servers page only.
  const ports = all.filter((p) => !othersPort(p));
  const s = portsSummary(ports);
  return (
    <PulseTile id="projects" icon={Waypoints} title="Servers & ports" flag={s.idle ? { word: `${s.idle} idle`, tone: "warning" } : null} onOpen={() => go("projects")}>
      {ports.length === 0 ? (
        <NoteText note="No servers listening" />
      ) : (
        <>
          <div className="pt-rows">
            {s.rows.map((r, i) => (
              <div key={`${r.port}:${i}`} className="pt-row port">
                <span className="num">{`:${r.port}`}</span>
                <span className="ellipsis">{r.name}</span>
                <span className="num muted">{r.conn}</span>
              </div>
            ))}
          </div>
          {s.more > 0 && <NoteText note={`${s.more} more`} />}
        </>
      )}
    </PulseTile>
  );
}

const fetchLog = () => api.actionLog();
const fetchToday = () => api.usage("today");

export function TodayTile({ go }: { go: (r: string) => void }) {
  const log = useRefetchOnFrame<ActionRecord[]>(fetchLog, 30_000);
  const usage = useRefetchOnFrame<Usage[]>(fetchToday, 60_000);
  const midnight = new Date();
  midnight.setHours(0, 0, 0, 0);
  const t = todaySummary(Array.isArray(log) ? log : [], Array.isArray(usage) ? usage : null, midnight.getTime());
  return (
    <PulseTile id="today" icon={CalendarCheck} title="Today" onOpen={() => go("history")}>
      <Headline value={t.value} unit={t.unit} />
      <NoteText note={t.note} />
      {t.last && (
        <div className="pt-last">
          <div className="top">
            <span className="mark">Last fix</span>
            <span className="num muted">{t.last.ago}</span>
          </div>
          <p>{t.last.summary}</p>
        </div>
      )}
    </PulseTile>
  );
}
