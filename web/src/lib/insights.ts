// Which insight the verdict speaks of, and the rest in frame order.
import type { Frame, Insight } from "../store/types";

// The lead insight exists only while the verdict is not "good": the first whose title is the
// verdict's headline.
export function leadInsight(frame: Pick<Frame, "verdict" | "insights">): Insight | null {
  if (frame.verdict?.level === "good") return null;
  return (frame.insights ?? []).find((i) => i.title === frame.verdict?.headline) ?? null;
}

export function otherInsights(frame: Pick<Frame, "verdict" | "insights">): Insight[] {
  const lead = leadInsight(frame);
  return (frame.insights ?? []).filter((i) => i !== lead);
}

// The second button beside the lead action: free what is reclaimable, unless the lead action
// already is that.
export function offersFree(frame: Pick<Frame, "verdict" | "insights">): boolean {
  const lead = leadInsight(frame);
  return (frame.verdict?.reclaimableBytes ?? 0) > 0 && lead?.action?.kind !== "clean-reclaimable";
}
