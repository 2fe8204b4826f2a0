// Agents: every coding-agent session, attributed to its project; what sessions left behind; the
// sessions nobody uses any more; the duplicate MCP servers. Everything comes from the frame.
import { useState } from "react";
import { Bot, ChevronDown, Folder, GitBranch, Plug, Unplug } from "lucide-react";
import { useActions } from "../actions/ActionsProvider";
import { useHandOver } from "../actions/handOver";
import { formatBytes, formatDuration, formatTokens } from "../format/format";
import { InsightRow } from "../insights/InsightRow";
import { AppIcon } from "../kit/AppIcon";
import { Button } from "../kit/Button";
import { Card, SectionHeading } from "../kit/Card";
import { EmptyState } from "../kit/EmptyState";
import { StatCell } from "../kit/StatCell";
import { Tag } from "../kit/Status";
import {
  agentLists, agentStats, costNote, costText, cpuText, isForgotten, kindText, lastActiveText, leftBehindEntries, leftBehindText, modelsText, orphanPorts, plural,
  portsText, STATE_WORDS, TOOL_ICONS, toolName, viaText,
} from "../lib/agents";
import { PageFrame } from "../shell/PageFrame";
import { useStore } from "../store/StoreProvider";
import type { Group, ProcessInfo, Session } from "../store/types";
import "./agents.css";

const fin = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);

function LeftBehind({ orphans, groups, agentsSeen }: { orphans: ProcessInfo[]; groups: Group[]; agentsSeen: boolean }) {
  const { run } = useActions();
  const total = orphans.reduce((a, o) => a + fin(o.memoryBytes), 0);
  const entries = leftBehindEntries(orphans, groups);
  return (
    <Card className="left-behind">
      <div className="lb-icon"><Unplug size={18} /></div>
      <div className="lb-body">
        <div className="lb-heading">{`${plural(entries.length, "process", "processes")} whose session is gone`}</div>
        <p className="lb-text">{leftBehindText(agentsSeen)}</p>
      </div>
      <Button variant="primary" size="sm" className="lb-clean" onClick={() => run("clean-orphans", "orphans")}>
        {`Clean up ${formatBytes(total)}`}
      </Button>
      <div className="lb-list">
        {entries.slice(0, 8).map((e) => (
          <div key={e.key} className="lb-row" data-pid={e.pid}>
            <span className="ellipsis lb-name" title={e.command}>
              {e.program}
              {e.project && <span className="muted">{` \u00b7 ${e.project}`}</span>}
              {e.started > 0 && <span className="muted">{` + ${plural(e.started, "process", "processes")} it started`}</span>}
            </span>
            <span className="num muted">{e.pid}</span>
            <span className="num muted ellipsis">{orphanPorts(e)}</span>
            <span className="num">{formatBytes(e.memoryBytes)}</span>
          </div>
        ))}
      </div>
    </Card>
  );
}

function Figure({ label, children }: { label: string; children: string }) {
  return (
    <div className="sc-figure">
      <span className="mark">{label}</span>
      <span className="num">{children}</span>
    </div>
  );
}

function SessionCard({ s }: { s: Session }) {
  const { run } = useActions();
  const { reveal } = useHandOver();
  const [open, setOpen] = useState(false);
  const state = STATE_WORDS.get(s.state);
  const via = viaText(s.entrypoint);
  const procs = s.processes ?? [];
  return (
    <div className="session-card" data-session={s.id}>
      <div className="sc-head">
        <AppIcon path={TOOL_ICONS.get(s.tool) ?? null} kind="ai" tool={s.tool} size={28} />
        <div className="sc-title">
          <div className="sc-name">
            <h3 className="ellipsis">{s.name}</h3>
            {state ? <Tag tone={state.tone}>{state.word}</Tag> : <Tag>{s.state}</Tag>}
          </div>
          <div className="sc-meta">
            <span>{toolName(s.tool)}</span>
            {s.project && <span className="with-icon"><Folder size={12} />{s.project}</span>}
            {s.gitBranch && <span className="with-icon num"><GitBranch size={12} />{s.gitBranch}</span>}
            {via && <span>{via}</span>}
            {s.startedAt != null && <span>{`running ${formatDuration((Date.now() - fin(s.startedAt)) / 1000)}`}</span>}
          </div>
          {s.verdict && <div className="sc-verdict">{s.verdict}</div>}
        </div>
        <div className="sc-buttons">
          {s.projectPath && <Button variant="ghost" size="sm" onClick={() => reveal(s.projectPath!)}>Show folder</Button>}
          {isForgotten(s) && s.pid != null && (
            <Button variant="primary" size="sm" onClick={() => run("close-session", s.id)}>
              {`Close · ${formatBytes(s.memoryBytes)}`}
            </Button>
          )}
        </div>
      </div>
      <div className="sc-figures">
        <Figure label="Memory">{formatBytes(s.memoryBytes)}</Figure>
        <Figure label="CPU">{cpuText(s.cpuPercent)}</Figure>
        <Figure label="Last active">{lastActiveText(s)}</Figure>
        <Figure label="Ports">{portsText(s.ports)}</Figure>
        <Figure label="Est. cost">{costText(s.cost)}</Figure>
      </div>
      {(procs.length > 0 || s.cost) && (
        <button type="button" className={`sc-toggle${open ? " open" : ""}`} aria-expanded={open} onClick={() => setOpen(!open)}>
          {open ? "Hide details" : `Details · ${plural(procs.length, "process", "processes")}`}
          <ChevronDown size={13} />
        </button>
      )}
      {open && (
        <div className="sc-details">
          <div className="sc-procs">
            {procs.slice(0, 12).map((p) => (
              <div key={`${p.pid}:${p.startTime}`} className="sc-proc">
                <span className="ellipsis">
                  {p.name} <span className="num muted">{p.pid}</span> <span className="muted">{`· ${kindText(p.kind)}`}</span>
                </span>
                <span className="num">{formatBytes(p.memoryBytes)}</span>
              </div>
            ))}
          </div>
          {s.cost && (
            <div className="sc-cost">
              <dl>
                <dt>Turns</dt><dd className="num">{fin(s.cost.turns)}</dd>
                <dt>Tool calls</dt><dd className="num">{fin(s.cost.toolCalls)}</dd>
                <dt>Output tokens</dt><dd className="num">{formatTokens(s.cost.outputTokens)}</dd>
                <dt>Cache reads</dt><dd className="num">{formatTokens(s.cost.cacheReadTokens)}</dd>
                <dt>Model</dt><dd className="num ellipsis">{modelsText(s.cost.models)}</dd>
              </dl>
              <p className="muted">{costNote(s.cost)}</p>
            </div>
          )}
        </div>
      )}
    </div>
  );
}

function SessionList({ sessions }: { sessions: Session[] }) {
  return (
    <Card className="session-list">
      {sessions.map((s) => <SessionCard key={s.id} s={s} />)}
    </Card>
  );
}

export function AgentsPage() {
  const { frame } = useStore();
  if (!frame) return null;
  const { agents, forgotten, inUse } = agentLists(frame);
  const orphans = frame.orphans ?? [];
  const mcp = (frame.insights ?? []).filter((i) => i.kind === "duplicate-mcp");
  return (
    <PageFrame title="Agents" subtitle="Every coding agent, attributed to its project — not to the terminal that started it">
      <Card className="agent-stats">
        {agentStats(frame).map((c) => (
          <StatCell key={c.label} label={c.label} value={c.value} unit={c.unit} sub={c.sub} accent={c.accent} />
        ))}
      </Card>

      {orphans.length > 0 && (
        <>
          <SectionHeading title="Left behind" />
          <LeftBehind orphans={orphans} groups={frame.groups ?? []} agentsSeen={agents.length > 0} />
        </>
      )}

      {forgotten.length > 0 && (
        <>
          <SectionHeading title="Needs a decision" right="idle for hours, nothing connected" />
          <SessionList sessions={forgotten} />
        </>
      )}

      <SectionHeading title="In use" right={inUse.length > 0 ? String(inUse.length) : undefined} />
      {inUse.length > 0 ? (
        <SessionList sessions={inUse} />
      ) : (
        <Card>
          <EmptyState
            icon={<Bot size={28} />}
            title="No agent sessions running"
            body="Brevolin recognises Claude Code (with cost), Codex, Gemini, Cursor, Ollama and the MCP and dev servers they start."
          />
        </Card>
      )}

      {mcp.length > 0 && (
        <>
          <div className="section-heading">
            <Plug size={13} className="muted" />
            <span className="mark">MCP servers</span>
            <span className="rule" />
          </div>
          <Card>
            {mcp.map((i) => <InsightRow key={i.id} insight={i} />)}
          </Card>
        </>
      )}
    </PageFrame>
  );
}
