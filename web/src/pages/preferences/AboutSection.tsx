import { useState } from "react";
import { useHandOver } from "../../actions/handOver";
import { api } from "../../bridge/api";
import { formatAgo } from "../../format/format";
import { Button } from "../../kit/Button";
import { SITE_HOST, SITE_URL, SUPPORT_EMAIL } from "../../lib/site";
import { hasEntries } from "../../lib/whatsNew";
import { useBuildLimits } from "../../store/buildLimits";
import { updateStore, useUpdateStatus } from "../../store/updateStatus";
import type { Config, UpdateStatus } from "../../store/types";
import { Row, Section } from "./controls";

type Busy = "none" | "checking" | "installing";

function hint(s: UpdateStatus, off: string | null): string {
  if (off && !s.available) return off;
  if (s.error) return s.error;
  if (s.available) return `Version ${s.available} is ready to install. Brevolin relaunches into it.`;
  if (s.checkedAt != null) return `Up to date · checked ${formatAgo(s.checkedAt)}`;
  return `Checks ${SITE_HOST} for new versions twice a day`;
}

export function AboutSection({ save }: { save: (p: Partial<Config>) => void }) {
  const status = useUpdateStatus();
  const [busy, setBusy] = useState<Busy>("none");
  const { openLink: open } = useHandOver();
  // A build that cannot look for updates says so in the row and offers no check.
  const off = useBuildLimits().updates;
  if (!status) return null;

  const check = () => {
    setBusy("checking");
    api.checkUpdate().then(
      (s) => {
        updateStore.set(s);
        setBusy("none");
      },
      () => setBusy("none"),
    );
  };
  const install = () => {
    setBusy("installing");
    api.installUpdate().then(
      () => setBusy("none"),
      () => {
        setBusy("none");
        void updateStore.reload();
      },
    );
  };

  return (
    <Section title="About">
      <Row label={`Brevolin ${status.current}`} hint={hint(status, off)}>
        {status.available ? (
          <Button variant="primary" disabled={busy !== "none"} onClick={install}>
            {busy === "installing" ? "Installing…" : `Install ${status.available}`}
          </Button>
        ) : (
          <>
            {hasEntries(status.current) && <Button variant="ghost" onClick={() => save({ seenVersion: "" })}>What's new</Button>}
            <Button variant="secondary" disabled={busy !== "none" || off !== null} onClick={check}>
              {busy === "checking" ? "Checking…" : "Check for updates"}
            </Button>
          </>
        )}
      </Row>
      {status.available && status.notes && <p className="release-notes">{status.notes}</p>}
      <Row label="Questions, or something not right?" hint={SUPPORT_EMAIL}>
        <Button variant="ghost" onClick={() => open(SITE_URL)}>{SITE_HOST}</Button>
        <Button variant="secondary" onClick={() => open(`mailto:${SUPPORT_EMAIL}?subject=${encodeURIComponent(`Brevolin ${status.current}`)}`)}>
          Email support
        </Button>
      </Row>
    </Section>
  );
}
