// The verdict of the frame and the one action that matters most.
import { Check, CircleAlert, OctagonAlert } from "lucide-react";
import { useActions } from "../../actions/ActionsProvider";
import { formatBytes } from "../../format/format";
import { Button } from "../../kit/Button";
import type { Insight, Verdict } from "../../store/types";

const WORDS = new Map([["good", "All clear"], ["watch", "Heads up"], ["act", "Act now"]]);

export function VerdictBanner({ verdict, lead, free }: { verdict: Verdict; lead: Insight | null; free: boolean }) {
  const { run } = useActions();
  const la = lead?.action;
  const bytes = verdict.reclaimableBytes > 0 ? verdict.reclaimableBytes : 0;
  const n = verdict.reclaimableCount;
  const level = WORDS.has(verdict.level) ? verdict.level : "good";
  const Icon = level === "good" ? Check : level === "act" ? OctagonAlert : CircleAlert;
  return (
    <section className={`verdict-banner ${level}`}>
      <span className="vb-badge"><Icon size={20} /></span>
      <div className="vb-text">
        <span className="vb-word">{WORDS.get(level)}</span>
        <h2>{verdict.headline}</h2>
        {verdict.detail && <p>{verdict.detail}</p>}
      </div>
      {(la || bytes > 0) && (
        <div className="vb-side">
          <div className="vb-buttons">
            {la && <Button variant="primary" onClick={() => run(la.kind, la.target)}>{la.label}</Button>}
            {free && (
              <Button variant={la ? "secondary" : "primary"} onClick={() => run("clean-reclaimable", "reclaimable")}>
                {`Free ${formatBytes(bytes)}`}
              </Button>
            )}
          </div>
          {bytes > 0 && <span className="vb-sub">{`from ${n} thing${n === 1 ? "" : "s"} you're not using`}</span>}
        </div>
      )}
    </section>
  );
}
