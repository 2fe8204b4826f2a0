import { expect, it } from "vitest";
import { leadInsight, offersFree, otherInsights } from "./insights";
import type { Frame, Insight } from "../store/types";

const ins = (id: string, title: string, kind: string | null = null) =>
  ({ id, title, action: kind ? { kind, label: "Go", target: "t", predictedBytes: 1 } : null }) as Insight;

const frame = (level: string, headline: string, insights: Insight[], reclaimableBytes = 0) =>
  ({ verdict: { level, headline, detail: "", reclaimableBytes, reclaimableCount: 1 }, insights }) as unknown as Frame;

it.each([
  // level, headline, reclaimable → lead id, others, offers "Free"
  ["good", "B", 5, null, ["a", "b", "c"], true],
  ["watch", "B", 0, "b", ["a", "c"], false],
  ["act", "C", 9, "c", ["a", "b"], false], // the lead action already cleans up
  ["act", "nothing matches", 9, null, ["a", "b", "c"], true],
])("%s %s", (level, headline, bytes, lead, others, free) => {
  const f = frame(level as string, headline as string, [ins("a", "A", "quit-group"), ins("b", "B", "restart-group"), ins("c", "C", "clean-reclaimable")], bytes as number);
  expect(leadInsight(f)?.id ?? null).toBe(lead);
  expect(otherInsights(f).map((i) => i.id)).toEqual(others);
  expect(offersFree(f)).toBe(free);
});
