// Pieces of a process row shared by the expanded table rows and the drawer.
import { useActions } from "../actions/ActionsProvider";
import { explainProcess } from "../explain/explainProcess";
import { useOsName } from "../store/StoreProvider";
import type { ProcessInfo } from "../store/types";

export function PortChips({ ports }: { ports: ProcessInfo["ports"] | undefined }) {
  if (!ports?.length) return null;
  return (
    <span className="port-chips">
      {ports.map((p) => (
        <span key={p.port} className="port-chip num">:{p.port}</span>
      ))}
    </span>
  );
}

export function ProcessName({ p, explain = true }: { p: ProcessInfo; explain?: boolean }) {
  const os = useOsName();
  const why = explain ? explainProcess(p.name, os) : null;
  return (
    <>
      <span className="proc-name ellipsis" title={p.command || p.name}>{p.name}</span>
      <span className="proc-pid num">{p.pid}</span>
      {why && <span className="proc-why ellipsis" title={why}>{why}</span>}
      <PortChips ports={p.ports} />
    </>
  );
}

// Only our own processes can be stopped; the button shows while its row is hovered.
export function StopProcess({ p }: { p: ProcessInfo }) {
  const { run } = useActions();
  if (!p.ours) return null;
  return (
    <button type="button" className="proc-stop" onClick={(e) => { e.stopPropagation(); run("stop-process", `${p.pid}:${p.startTime}`); }}>
      Stop
    </button>
  );
}
