import { expect, it } from "vitest";
import type { Group, PortEntry } from "../store/types";
import { buildProjects, filterPorts, firstSentence, keptBy, shortenHome } from "./projects";

const group = (id: string, kind: Group["kind"], projectPath: string | null, memory: number) => ({ id, kind, projectPath, memory }) as Group;
const row = (port: number, r: Partial<PortEntry> = {}) => ({ port, pid: port, groupName: "node", project: null, process: "node", projectPath: null, ...r }) as PortEntry;

it("makes one project per folder of agents and dev servers, by memory", () => {
  const ps = buildProjects(
    [
      group("a", "ai", "/home/r/shop", 100), group("b", "ai", "/home/r/shop", 50), group("c", "dev", "/srv/site/", 400),
      group("d", "app", "/home/r/other", 999), group("e", "dev", "/", 999), group("f", "ai", null, 999),
    ],
    [row(3000, { projectPath: "/home/r/shop" }), row(8080)],
  );
  expect(ps.map((p) => [p.name, p.memory, p.groups.map((g) => g.id), p.ports.map((r) => r.port)])).toEqual([
    ["site", 400, ["c"], []],
    ["shop", 150, ["a", "b"], [3000]],
  ]);
});

it("shows home folders as ~", () => {
  const cases: [string, string | null, string][] = [
    ["/Users/robin/code/shop", null, "~/code/shop"],
    ["/Users/robin", null, "~"],
    ["/home/robin/shop", "/home/robin", "~/shop"],
    ["/home/robinson/shop", "/home/robin", "/home/robinson/shop"],
    ["/tmp/home-x/w", "/tmp/home-x/", "~/w"],
    ["/srv/app", "/", "/srv/app"],
  ];
  for (const [path, home, shown] of cases) expect(shortenHome(path, home)).toBe(shown);
});

it("searches ports as plain text", () => {
  const rows = [row(3000), row(5430), row(8080, { groupName: "Api30" }), row(9000, { project: "My[App](x)" }), row(9001, { process: "Python3" })];
  const ports = (q: string) => filterPorts(rows, q).map((r) => r.port);
  expect(ports(":30")).toEqual([3000, 5430, 8080]);
  expect(ports("  ")).toEqual([3000, 5430, 8080, 9000, 9001]);
  expect(ports("[app](")).toEqual([9000]);
  expect(ports("::30")).toEqual([]);
  expect(ports("PYTHON")).toEqual([9001]);
  expect(firstSentence("Handoff and Continuity. Part of Debian GNU/Linux.")).toBe("Handoff and Continuity");
});

it("names who keeps a port it cannot free: the OS for its own listeners, else the holder", () => {
  const os = "Debian GNU/Linux";
  expect(keptBy({ groupKind: "system", groupName: os, hint: null, pid: 1 }, os)).toEqual({ text: os, tip: "Part of Debian GNU/Linux" });
  expect(keptBy({ groupKind: null, groupName: "cupsd", hint: null, pid: 1 }, os).text).toBe(os);
  const theirs = { groupKind: null, groupName: "brevolin-other", hint: "In use by another account, brevolin-other. Brevolin can't stop it.", pid: null };
  expect(keptBy(theirs, os)).toEqual({ text: "Another account", tip: theirs.hint });
  const own = { groupKind: "cli" as const, groupName: "brevolin", hint: "Brevolin itself. It can't be stopped from here.", pid: 1 };
  expect(keptBy(own, os)).toEqual({ text: "brevolin", tip: "Brevolin itself. It can't be stopped from here." });
  // The user's own port whose program cannot be read: theirs, not another account's.
  const unread = { groupKind: null, groupName: "robin", hint: "Held by a program of yours that Brevolin can't read. Brevolin can't stop it.", pid: null, yours: true };
  expect(keptBy(unread, os)).toEqual({ text: "Not readable", tip: unread.hint });
  expect(keptBy({ ...theirs, yours: false }, os).text).toBe("Another account");
});
