// The processes of an expanded table row, asked again on every frame while the row is open.
import { useCallback, type CSSProperties } from "react";
import { api } from "../bridge/api";
import { moreLine, PROCESS_ROWS_MAX, type Column } from "../lib/hogRows";
import { useRefetchOnFrame } from "../store/useRefetchOnFrame";
import type { Group, ProcessInfo } from "../store/types";
import { memoryText, useCpuText } from "./columns";
import { ProcessName, StopProcess } from "./ProcessBits";

export function ProcessRows({ group, columns, grid }: { group: Group; columns: Column[]; grid: CSSProperties }) {
  const cpuText = useCpuText();
  const fetch = useCallback(() => api.groupProcesses(group.id), [group.id]);
  const answer = useRefetchOnFrame<ProcessInfo[]>(fetch, 0, [group.id]);
  if (!Array.isArray(answer)) return null;
  const more = moreLine(answer.length, PROCESS_ROWS_MAX);
  const cell = (c: Column, p: ProcessInfo) =>
    c.key === "cpu" ? cpuText(p.cpuPercent) : c.key === "memory" ? memoryText(p.memoryBytes, p.approximate) : "";
  return (
    <div className="hog-procs">
      {answer.slice(0, PROCESS_ROWS_MAX).map((p) => (
        <div key={`${p.pid}:${p.startTime}`} className="hog-row hog-proc" style={grid} data-pid={p.pid}>
          <span className="hog-proc-name"><ProcessName p={p} /><StopProcess p={p} /></span>
          {columns.map((c) => <span key={c.key} className="hog-cell num">{cell(c, p)}</span>)}
          <span />
          <span />
        </div>
      ))}
      {more && <div className="hog-more-line">{more}</div>}
    </div>
  );
}
