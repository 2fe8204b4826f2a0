// In place of the interface when the web host has not let this tab in: what happened and how to
// open Brevolin again. Nothing here talks to the program; "Try again" asks the other tabs.
import { useState } from "react";
import { askOtherTabs, type Access } from "../bridge/access";
import { Button } from "../kit/Button";
import { NO_KEY } from "../lib/words";
import { Wordmark } from "./BrandMark";

export function NoKeyScreen({ access }: { access: Access }) {
  const [asking, setAsking] = useState(false);
  const [unanswered, setUnanswered] = useState(false);
  // A tab without a key asks the others first; it stays blank for that short while.
  if (access === "asking" || access === "ready") return <div className="no-key-blank" />;
  const ended = access === "ended";
  const retry = () => {
    setAsking(true);
    setUnanswered(false);
    void askOtherTabs().then(() => {
      setAsking(false);
      setUnanswered(true);
    });
  };
  return (
    <main className="no-key" data-access={access}>
      <div className="no-key-card" role="alert">
        <Wordmark />
        <h1>{ended ? NO_KEY.endedTitle : NO_KEY.missingTitle}</h1>
        <p className="no-key-why">{ended ? NO_KEY.endedBody : NO_KEY.missingBody}</p>
        <h2>{NO_KEY.howTitle}</h2>
        <ol>
          {NO_KEY.steps.map((s) => (
            <li key={s}>{s}</li>
          ))}
        </ol>
        <div className="no-key-actions">
          <Button variant="secondary" onClick={retry} disabled={asking}>
            {asking ? NO_KEY.asking : NO_KEY.retry}
          </Button>
          {unanswered && <span className="no-key-note">{NO_KEY.noneAnswered}</span>}
        </div>
      </div>
    </main>
  );
}
