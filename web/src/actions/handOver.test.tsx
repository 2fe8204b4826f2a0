// @vitest-environment happy-dom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import type { Transport } from "../bridge/internals";

const host = vi.hoisted(() => ({ caps: { transport: "webkit" as Transport }, asked: [] as string[], failure: null as string | null }));
vi.mock("../bridge/internals", () => ({ caps: host.caps }));
vi.mock("../bridge/api", () => {
  const answer = (what: string) => {
    host.asked.push(what);
    return host.failure === null ? Promise.resolve(null) : Promise.reject(new Error(host.failure));
  };
  return { api: { openLink: (url: string) => answer(url), reveal: (path: string) => answer(path) } };
});

const { ActionsProvider } = await import("./ActionsProvider");
const { browserOpensLink, useHandOver } = await import("./handOver");
type HandOver = ReturnType<typeof useHandOver>;

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let el: HTMLElement;
let handOver: HandOver;
const clicked: { href: string; target: string }[] = [];

function Probe() {
  handOver = useHandOver();
  return null;
}

beforeEach(async () => {
  host.asked.length = 0;
  host.failure = null;
  clicked.length = 0;
  vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
    clicked.push({ href: this.getAttribute("href") ?? "", target: this.target });
  });
  el = document.createElement("div");
  root = createRoot(el);
  await act(async () => root.render(<ActionsProvider><Probe /></ActionsProvider>));
});
afterEach(() => {
  act(() => root.unmount());
  vi.restoreAllMocks();
});

it.each<[string, Transport, boolean]>([
  ["https://brevolin.app/changelog", "http", true],
  ["mailto:support@brevolin.app?subject=Brevolin%201.1.0", "demo", true],
  ["https://brevolin.app", "webkit", false],
  ["http://brevolin.app", "http", false],
  ["javascript:alert(1)", "http", false],
  ["file:///etc/passwd", "demo", false],
])("the browser opens %s itself on the %s transport: %s", (url, transport, own) => {
  expect(browserOpensLink(url, transport)).toBe(own);
});

it("opens links in the browser the page is in, and never asks the program for them", () => {
  host.caps.transport = "http";
  act(() => handOver.openLink("https://brevolin.app"));
  act(() => handOver.openLink("mailto:support@brevolin.app"));
  expect(clicked).toEqual([{ href: "https://brevolin.app", target: "_blank" }, { href: "mailto:support@brevolin.app", target: "" }]);
  expect(host.asked).toEqual([]);
});

it("reports a link or folder that did not open as a notice with the program's sentence", async () => {
  host.caps.transport = "webkit";
  host.failure = "No web browser on this computer opened the link.";
  await act(async () => handOver.openLink("https://brevolin.app"));
  host.failure = "No file manager on this computer showed the folder.";
  await act(async () => handOver.reveal("/home/u/code/site"));
  expect(host.asked).toEqual(["https://brevolin.app", "/home/u/code/site"]);
  const notices = [...el.querySelectorAll(".toast")].map((t) => [t.querySelector(".title")?.textContent, t.querySelector(".detail")?.textContent]);
  expect(notices).toEqual([
    ["That didn't work", "No web browser on this computer opened the link."],
    ["That didn't work", "No file manager on this computer showed the folder."],
  ]);
});

it("says nothing when the hand-over worked", async () => {
  host.caps.transport = "webkit";
  await act(async () => handOver.reveal("/home/u/code/site"));
  expect(el.querySelectorAll(".toast").length).toBe(0);
});
