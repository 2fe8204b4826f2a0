// @vitest-environment happy-dom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { ActionsProvider } from "../actions/ActionsProvider";
import { api } from "../bridge/api";
import { StoreContext, type Store } from "../store/StoreProvider";
import type { Frame, PortEntry } from "../store/types";
import { ServersPage } from "./ServersPage";
import { ServersTile } from "./pulse/OtherTiles";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const OS = "Debian GNU/Linux";
const hidden = (port: number, groupName: string, system: boolean, hint: string): PortEntry => ({
  port, connections: 1, pid: null, startTime: null, process: null, command: null, groupId: "", groupName,
  groupKind: system ? "system" : null, iconPath: null, project: null, projectPath: null, ageSecs: null,
  memoryBytes: null, cpuPercent: null, canStop: false, hint,
});
const ROWS: PortEntry[] = [
  hidden(631, OS, true, `Part of ${OS}. Brevolin can't stop it.`),
  {
    port: 5173, connections: 0, pid: 70, startTime: 1, process: "node", command: "node vite", groupId: "dev:shop", groupName: "shop",
    groupKind: "dev", iconPath: null, project: "shop", projectPath: "/home/u/shop", ageSecs: 60, memoryBytes: 1024 ** 2,
    cpuPercent: 0, canStop: true, hint: null,
  },
  hidden(8765, "brevolin-other", false, "In use by another account, brevolin-other. Brevolin can't stop it."),
];
const UNREAD: PortEntry = { ...hidden(18007, "robin", false, "Held by a program of yours that Brevolin can't read. Brevolin can't stop it."), yours: true };
const frame = { t: 1, groups: [{ id: "system", kind: "system", name: OS }], sessions: [], orphans: [], insights: [] } as unknown as Frame;

let root: Root;
let host: HTMLDivElement;
beforeEach(() => {
  vi.spyOn(api, "ports").mockImplementation(() => Promise.resolve(ROWS));
  host = document.createElement("div");
  root = createRoot(host);
});
afterEach(() => act(() => root.unmount()));

async function search(text: string) {
  const store = { frame, machine: { home: "/home/u" }, config: null, live: [], spark: () => undefined } as unknown as Store;
  await act(async () =>
    root.render(<ActionsProvider><StoreContext.Provider value={store}><ServersPage range="5m" setRange={() => {}} go={() => {}} /></StoreContext.Provider></ActionsProvider>),
  );
  const input = host.querySelector<HTMLInputElement>("input[type=search]")!;
  await act(async () => {
    const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
    set.call(input, text);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

const row = (port: number) => host.querySelector(`tr[data-port="${port}"]`)?.textContent ?? null;

it.each([
  [":8765", 8765, ["brevolin-other", "In use by another account, brevolin-other", "Another account", "—"]],
  ["631", 631, [OS, `Part of ${OS}`]],
])("a port another account or the OS holds is in use, by them, and not Brevolin's to stop (%s)", async (text, port, says) => {
  await search(text);
  expect(host.textContent).not.toContain("free to use");
  const line = row(port)!;
  for (const s of says) expect(line).toContain(s);
  expect(line).not.toContain("Free port");
  expect(line).not.toContain("pid");
  expect(host.textContent).toContain(`Listening on this computer`);
  expect(host.textContent).not.toContain("by you");
});

it("calls only a port nobody listens on free", async () => {
  await search("9999");
  expect(host.textContent).toContain("Nothing is listening on 9999");
  expect(host.textContent).toContain("That port is free to use.");
});

it("keeps the Pulse tile to the user's own servers", async () => {
  await act(async () => root.render(<ServersTile ports={[ROWS[0], ROWS[2]]} go={() => {}} />));
  expect(host.textContent).toContain("No servers listening");
  await act(async () => root.render(<ServersTile ports={ROWS} go={() => {}} />));
  expect(host.textContent).toContain(":5173");
  expect(host.textContent).not.toContain(":8765");
  // The user's own server whose program cannot be read is theirs too.
  await act(async () => root.render(<ServersTile ports={[ROWS[2], UNREAD]} go={() => {}} />));
  expect(host.textContent).toContain(":18007");
  expect(host.textContent).not.toContain(":8765");
});

// The user's own port whose program cannot be read is listed as theirs: the heading still says
// "by you" when no other account or the OS holds a port.
it("lists the user's port whose program cannot be read, as theirs", async () => {
  vi.mocked(api.ports).mockImplementation(() => Promise.resolve([ROWS[1], UNREAD]));
  await search(":18007");
  const line = row(18007)!;
  for (const s of ["robin", "Held by a program of yours that Brevolin can't read", "Not readable"]) expect(line).toContain(s);
  expect(line).not.toContain("Free port");
  expect(line).not.toContain("Another account");
  expect(host.textContent).toContain("by you");
});
