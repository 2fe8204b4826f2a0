// Servers & ports: project folders with something running in them, and the listening ports.
import { useMemo, useState } from "react";
import { FolderGit2, Search, Waypoints } from "lucide-react";
import { useActions } from "../actions/ActionsProvider";
import { useHandOver } from "../actions/handOver";
import { api } from "../bridge/api";
import { formatBytes, formatDuration } from "../format/format";
import { Button } from "../kit/Button";
import { AppIcon } from "../kit/AppIcon";
import { Card, SectionHeading } from "../kit/Card";
import { EmptyState } from "../kit/EmptyState";
import { Tag } from "../kit/Status";
import { buildProjects, filterPorts, hiddenHolder, keptBy, othersPort, portPlace, shortenHome, type Project } from "../lib/projects";
import { COMPUTER, osName } from "../lib/words";
import { PageFrame } from "../shell/PageFrame";
import { useStore } from "../store/StoreProvider";
import type { PortEntry } from "../store/types";
import { useRefetchOnFrame } from "../store/useRefetchOnFrame";
import type { PageProps } from "./pageProps";
import "./servers.css";

const fetchPorts = () => api.ports() as Promise<PortEntry[]>;

function ProjectCard({ project, home }: { project: Project; home: string | null }) {
  const { run } = useActions();
  const { reveal } = useHandOver();
  return (
    <Card className="project-card">
      <div className="project-head">
        <FolderGit2 size={18} className="folder" />
        <div className="project-title">
          <h3 className="ellipsis">{project.name}</h3>
          <button type="button" className="link-button ellipsis" title={project.path} onClick={() => reveal(project.path)}>
            {shortenHome(project.path, home)}
          </button>
        </div>
        <span className="num project-memory">{formatBytes(project.memory)}</span>
      </div>
      {project.groups.map((g) => (
        <div key={g.id} className="project-group">
          <AppIcon path={g.iconPath} kind={g.kind} tool={g.tool} name={g.name} size={20} />
          <div className="text">
            <div className="ellipsis">{g.name}</div>
            <div className="muted ellipsis small">
              {g.subtitle ? `${g.subtitle} · ` : ""}up {formatDuration(g.ageSecs)}
            </div>
          </div>
          <span className="num muted">{formatBytes(g.memory)}</span>
          {g.canQuit && <Button size="sm" variant="ghost" onClick={() => run("stop-group", g.id)}>Stop</Button>}
        </div>
      ))}
      {project.ports.length > 0 && (
        <div className="project-ports">
          {[...new Set(project.ports.map((r) => r.port))].map((port) => <Tag key={port}>:{port}</Tag>)}
        </div>
      )}
    </Card>
  );
}

function PortRow({ row, os }: { row: PortEntry; os: string }) {
  const { run } = useActions();
  const hidden = hiddenHolder(row);
  // A hidden holder's process is not known: its row says whose the port is and nothing more.
  const heldTip = hidden ? (row.hint ?? row.groupName) : `${row.groupName} — ${row.process} (pid ${row.pid})\n${row.command}`;
  const kept = keptBy(row, os);
  const project = row.hint ? <span className="hint" title={row.hint}>{portPlace(row)}</span> : (portPlace(row) ?? "—");
  const age = row.ageSecs == null ? "—" : formatDuration(row.ageSecs);
  return (
    <tr data-port={row.port}>
      <td className="num">:{row.port}</td>
      <td>
        <div className="held" title={heldTip}>
          <AppIcon path={row.iconPath} kind={row.groupKind} name={row.groupName} size={18} />
          <span className="ellipsis">{row.groupName}</span>
          {row.process != null && row.process !== row.groupName && <span className="process num ellipsis">{row.process}</span>}
        </div>
        {/* A narrow table folds its Project and Up for columns into this line. */}
        <div className="held-more muted">
          {(row.hint || row.project) && <><span className="ellipsis">{project}</span>{!hidden && <>&nbsp;·&nbsp;</>}</>}
          {!hidden && <span>up {age}</span>}
        </div>
      </td>
      <td className="ellipsis wide-only">{project}</td>
      <td>{row.connections > 0 ? <Tag tone="good">{row.connections} live</Tag> : <Tag>None</Tag>}</td>
      <td className="num wide-only">{age}</td>
      <td className="num right">{row.memoryBytes == null ? "—" : formatBytes(row.memoryBytes)}</td>
      <td className="right">
        {row.canStop ? (
          <Button size="sm" variant="ghost" onClick={() => run("stop-port", String(row.port))}>Free port</Button>
        ) : (
          <span className="muted os" title={kept.tip}>{kept.text}</span>
        )}
      </td>
    </tr>
  );
}

export function ServersPage(_: PageProps) {
  const { frame, machine } = useStore();
  const [text, setText] = useState("");
  const ports = useRefetchOnFrame(fetchPorts, 5000);
  const rows = useMemo(() => (Array.isArray(ports) ? ports : []), [ports]);
  const home = machine?.home ?? null;
  const os = osName(frame?.groups);
  const projects = useMemo(() => buildProjects(frame?.groups ?? [], rows), [frame?.groups, rows]);
  const shown = filterPorts(rows, text);
  const searching = text.trim() !== "";

  const search = (
    <label className="search-field">
      <Search size={14} />
      <input
        type="search"
        value={text}
        spellCheck={false}
        placeholder="What's on :3000?"
        aria-label="Search ports"
        onChange={(e) => setText(e.target.value)}
      />
    </label>
  );

  return (
    <PageFrame title="Servers & ports" subtitle="Dev servers, agents and the ports they hold, grouped by the folder they run in" controls={search}>
      <SectionHeading title="Projects" right={`${projects.length} ${projects.length === 1 ? "project" : "projects"}`} />
      {projects.length === 0 ? (
        <Card>
          <EmptyState
            icon={<FolderGit2 size={26} />}
            title="Nothing is running inside a project folder"
            body="When a dev server, test runner or agent works inside a project, it shows up here with its memory and open ports."
          />
        </Card>
      ) : (
        <div className="project-grid">
          {projects.map((p) => <ProjectCard key={p.path} project={p} home={home} />)}
        </div>
      )}
      <SectionHeading title="Ports" right={rows.some(othersPort) ? `Listening on this ${COMPUTER}` : `Listening on this ${COMPUTER}, by you`} />
      <Card className="ports-card">
        {shown.length === 0 ? (
          <EmptyState
            icon={<Waypoints size={26} />}
            title={searching ? `Nothing is listening on ${text}` : "No listening ports"}
            body={searching ? "That port is free to use." : "Servers you start appear here with the app or project holding them."}
          />
        ) : (
          <div className="ports-scroll">
          <table className="ports-table">
            <colgroup>
              <col className="c-port" /><col /><col className="c-project wide-only" /><col className="c-conns" />
              <col className="c-age wide-only" /><col className="c-memory" /><col className="c-action" />
            </colgroup>
            <thead>
              <tr>
                <th>Port</th><th>Held by</th><th className="wide-only">Project</th><th>Connections</th><th className="wide-only">Up for</th>
                <th className="right">Memory</th><th />
              </tr>
            </thead>
            <tbody>
              {shown.map((r) => <PortRow key={`${r.port}:${r.pid ?? r.groupName}`} row={r} os={os} />)}
            </tbody>
          </table>
          </div>
        )}
      </Card>
    </PageFrame>
  );
}
