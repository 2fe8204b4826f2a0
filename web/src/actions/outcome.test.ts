import { expect, it } from "vitest";
import type { ProcessInfo } from "../store/types";
import { blockedNote, failureToast, outcomeToast, portsFreed, portsText, previewEntries, processHeading } from "./outcome";

const base = { outcomes: [{ pid: 1, result: "terminated" }], predictedBytes: 412 * 1024 ** 2, freedBytes: 398 * 1024 ** 2, settledMs: 2500, freedPorts: [], summary: "Quit Safari" };

it("reports expected and measured memory", () => {
  expect(outcomeToast(base)).toEqual({ tone: "good", title: "Quit Safari", detail: "Expected 412 MB · measured 398 MB after 2.5 s" });
});
it("clamps growth to 0 B and leaves out the detail without a prediction", () => {
  expect(outcomeToast({ ...base, freedBytes: -5000 }).detail).toBe("Expected 412 MB · measured 0 B after 2.5 s");
  expect(outcomeToast({ ...base, predictedBytes: 0 }).detail).toBeUndefined();
});
it("is neutral when a process was left", () => {
  for (const r of ["failed", "identity-mismatch", "still-running"])
    expect(outcomeToast({ ...base, outcomes: [{ pid: 1, result: "killed" }, { pid: 2, result: r }] }).tone).toBe("neutral");
});
it("is a failure, with no measured figure, when nothing was stopped", () => {
  const refused = { ...base, outcomes: [{ pid: 1, result: "failed" }, { pid: 2, result: "identity-mismatch" }], summary: "Brevolin could not stop sleep." };
  expect(outcomeToast(refused)).toEqual({ tone: "bad", title: "Brevolin could not stop sleep." });
});
it("writes failures, headings and ports", () => {
  expect(failureToast(new Error("That app is no longer running"))).toEqual({ tone: "bad", title: "That didn't work", detail: "That app is no longer running" });
  expect([processHeading(1), processHeading(57)]).toEqual(["1 process", "57 processes"]);
  expect(portsText([3000, 5173])).toBe(":3000  :5173");
});
it("says who the listed processes left alone belong to, one or several", () => {
  expect(blockedNote(1, "Debian GNU/Linux")).toBe("1 belongs to Debian GNU/Linux or another user and will be left alone.");
  expect(blockedNote(3, "Debian GNU/Linux")).toBe("3 belong to Debian GNU/Linux or another user and will be left alone.");
});

it("frees only the ports of the processes it stops", () => {
  const proc = (port: number, ours: boolean) => ({ ports: [{ port, connections: 0 }], ours }) as ProcessInfo;
  expect(portsFreed({ ports: [3000, 8765], processes: [proc(3000, true), proc(8765, false)] })).toEqual([3000]);
  expect(portsFreed({ ports: [8765], processes: [proc(8765, false)] })).toEqual([]);
});

// A clean-up of a headless browser listed each of its processes: one row per process with what it
// started, memory summed; another account's process stays a row of its own, left alone.
it("lists a process with what it started as one row", () => {
  const proc = (pid: number, ppid: number, name: string, ours = true) =>
    ({ pid, ppid, startTime: 5, name, memoryBytes: 10, ours, ports: [] }) as unknown as ProcessInfo;
  const rows = [proc(11, 10, "chromium"), proc(10, 1, "chromium"), proc(12, 11, "chromium"), proc(13, 12, "python3", false), proc(20, 1, "node")];
  expect(previewEntries(rows).map((e) => [e.name, e.pid, e.started, e.memoryBytes, e.ours])).toEqual([
    ["chromium", 10, 2, 30, true],
    ["python3", 13, 0, 10, false],
    ["node", 20, 0, 10, true],
  ]);
});
