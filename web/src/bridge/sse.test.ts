import { expect, it } from "vitest";
import { SseParser } from "./sse";

it("parses events split across chunks", () => {
  const p = new SseParser();
  expect(p.push('event: frame\ndata: {"t":1')).toEqual([]);
  expect(p.push('}\n\n: keep-alive\n\nevent: theme\r\ndata: "dark"\r\n\r\ndata: a\ndata: b\n\n')).toEqual([
    { event: "frame", data: '{"t":1}' },
    { event: "theme", data: '"dark"' },
    { event: "message", data: "a\nb" },
  ]);
});

it("waits for the second half of a CRLF", () => {
  const p = new SseParser();
  expect(p.push("data: x\r")).toEqual([]);
  expect(p.push("\n\r\n")).toEqual([{ event: "message", data: "x" }]);
});
