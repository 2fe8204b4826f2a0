// What's new: once per version, over the main window (never over Welcome).
import { useEffect, useMemo, useRef, useState } from "react";
import { Activity, Sparkles, Thermometer, Type, type LucideIcon } from "lucide-react";
import { api } from "../bridge/api";
import { useHandOver } from "../actions/handOver";
import { Button } from "../kit/Button";
import { SITE_HOST, SITE_URL } from "../lib/site";
import { usePresence } from "../lib/usePresence";
import { entriesToShow, type EntryIcon, type Shown } from "../lib/whatsNew";
import { versionLine } from "../lib/words";
import { isUpdateStatus } from "../store/updateStatus";
import type { Config } from "../store/types";
import { DotGridMark } from "./BrandMark";
import "./whatsnew.css";

const ICONS = new Map<EntryIcon, LucideIcon>([["type", Type], ["thermometer", Thermometer], ["pulse", Activity], ["sparkles", Sparkles]]);

// The settings as far as they matter here: null until they are loaded.
type Seen = Pick<Config, "onboarded" | "seenVersion"> | null;

function whatsNewFor(seen: Seen, current: string | null, forced: boolean): Shown | null {
  if (!seen || current === null) return null;
  if (forced) return entriesToShow("1.1.0", "");
  return seen.onboarded ? entriesToShow(current, seen.seenVersion ?? "") : null;
}

export function WhatsNew({ config, save, go }: { config: Config | null; save: (p: Partial<Config>) => void; go: (route: string) => void }) {
  const [current, setCurrent] = useState<string | null>(null);
  const [open, setOpen] = useState(false);
  const forced = useRef(new URLSearchParams(location.search).has("whatsnew")).current;
  // One object while its inputs stay: the dialog's presence follows it, and a fresh object on
  // every render would draw the page again and again while the dialog is open.
  const loaded = config !== null;
  const onboarded = config?.onboarded ?? false;
  const seenVersion = config?.seenVersion ?? "";
  const shown = useMemo(
    () => whatsNewFor(loaded ? { onboarded, seenVersion } : null, current, forced),
    [loaded, onboarded, seenVersion, current, forced],
  );
  const has = shown !== null;
  const had = useRef(false);
  const continueRef = useRef<HTMLButtonElement>(null);
  const { shown: drawn, leaving } = usePresence(open ? shown : null, 200);
  const { openLink } = useHandOver();

  useEffect(() => {
    let live = true;
    api.updateState().then((s) => live && isUpdateStatus(s) && setCurrent(s.current), () => undefined);
    return () => {
      live = false;
    };
  }, []);

  // Opens whenever entries appear, also the first time.
  useEffect(() => {
    if (has && !had.current) setOpen(true);
    had.current = has;
  }, [has]);

  const dismiss = (route?: string | null) => {
    setOpen(false);
    if (current !== null) save({ seenVersion: current });
    if (route) go(route);
  };
  const dismissRef = useRef(dismiss);
  dismissRef.current = dismiss;

  useEffect(() => {
    if (!open) return;
    continueRef.current?.focus();
    // Captured before anything else sees the key, and its default stopped, so Enter never also
    // follows the focused link or reaches the window's shortcuts.
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape" && e.key !== "Enter") return;
      e.preventDefault();
      e.stopPropagation();
      dismissRef.current();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [open]);

  if (!drawn) return null;
  return (
    <div className={`backdrop whatsnew-backdrop${leaving ? " leaving" : ""}`} onMouseDown={(e) => open && e.target === e.currentTarget && dismiss()}>
      <div className={`whatsnew${leaving ? " leaving" : ""}`} role="dialog" aria-modal="true" aria-labelledby="whatsnew-title">
        <header>
          <div className="whatsnew-kicker">
            <DotGridMark size={16} />
            <span className="mark">New in {drawn.version}</span>
          </div>
          <h2 id="whatsnew-title">What's new in Brevolin</h2>
          <p className="muted">{versionLine(current ?? "", drawn.updatedFrom)}</p>
        </header>
        <ul className="whatsnew-entries">
          {drawn.entries.map((e, i) => {
            const Icon = ICONS.get(e.icon) ?? Sparkles;
            return (
              <li key={e.title} style={{ animationDelay: `${120 + 70 * i}ms` }}>
                <span className="whatsnew-tile"><Icon size={16} /></span>
                <div className="whatsnew-text">
                  <div className="whatsnew-title">
                    <span>{e.title}</span>
                    {e.route && (
                      <a href="#" className="whatsnew-link" onClick={(ev) => { ev.preventDefault(); dismiss(e.route); }}>
                        Show me →
                      </a>
                    )}
                  </div>
                  <div className="whatsnew-body">{e.body}</div>
                </div>
              </li>
            );
          })}
        </ul>
        <footer>
          <span className="muted">
            Every change is at{" "}
            <a href="#" onClick={(ev) => { ev.preventDefault(); openLink(`${SITE_URL}/changelog`); }}>
              {SITE_HOST}/changelog
            </a>
            .
          </span>
          <Button ref={continueRef} variant="primary" onClick={() => dismiss()}>Continue</Button>
        </footer>
      </div>
    </div>
  );
}
