// The first run: what Brevolin does, the two switches that matter on day one, "Get started".
import { Bot, Crosshair, ShieldCheck, Wrench, type LucideIcon } from "lucide-react";
import { api } from "../bridge/api";
import { Button } from "../kit/Button";
import { Switch } from "../kit/Switch";
import { caps } from "../bridge/internals";
import { COMPUTER, IN_BROWSER, INSIDE_A_TERMINAL, STATUS_BAR } from "../lib/words";
import { DotGridMark } from "../shell/BrandMark";
import { onTitleBarMouseDown } from "../shell/titleBar";
import { useBuildLimits } from "../store/buildLimits";
import { useStore } from "../store/StoreProvider";
import { isUpdateStatus } from "../store/updateStatus";
import "./welcome.css";

const CARDS: [LucideIcon, string, string][] = [
  [Crosshair, "Finds the hog", `One sentence about how your ${COMPUTER} is doing, and which app is to blame — with the chart to prove it.`],
  [Bot, "Knows your AI tools", `Claude Code, Codex and their servers shown by project, with cost — ${INSIDE_A_TERMINAL}.`],
  [Wrench, "Fixes, and shows its work", "Every quit or clean-up is previewed, then measured: what it expected against what came back."],
  [ShieldCheck, "Local by design", "No sign-in, no tracking, no helper running as root."],
];

export function AppIconTile({ size = 64 }: { size?: number }) {
  return (
    <span className="app-icon-tile" style={{ width: size, height: size, borderRadius: size * 0.23 }} aria-hidden>
      <DotGridMark size={Math.round(size * 0.56)} />
    </span>
  );
}

export function WelcomePage({ go }: { go: (route: string) => void }) {
  // The web host runs in a browser tab, without a status bar.
  const inBrowser = caps.transport === "http";
  const { config, saveConfig } = useStore();
  const loginOff = useBuildLimits().launchAtLogin;

  const start = () => {
    // The first run ends only with the version known, so What's new does not follow at once;
    // without an answer nothing is saved and the next start shows Welcome again.
    api.updateState().then(
      (s) => {
        if (isUpdateStatus(s)) saveConfig({ onboarded: true, seenVersion: s.current });
      },
      () => undefined,
    );
    go("overview");
  };

  return (
    <div className="welcome-screen" onMouseDown={onTitleBarMouseDown}>
      <div className="welcome no-drag">
        <AppIconTile />
        <div className="mark welcome-kicker">Welcome</div>
        <h1>Your {COMPUTER}, brevolin.</h1>
        <p className="welcome-lead">
          Brevolin tells you what's slowing your {COMPUTER} down, names the app responsible, and fixes it with one click.{" "}
          {inBrowser ? IN_BROWSER.verdict : `The dot-grid in your ${STATUS_BAR} gives you the verdict at a glance; this window holds the whole picture.`}
        </p>
        <div className="welcome-cards">
          {CARDS.map(([Icon, title, text]) => (
            <div key={title} className="card welcome-card">
              <div className="welcome-card-title">
                <Icon size={16} className="welcome-card-icon" />
                {title}
              </div>
              <div className="welcome-card-text">{text}</div>
            </div>
          ))}
        </div>
        {config && (
          <div className="card welcome-switches">
            <div className="welcome-switch">
              <span>
                Open Brevolin when you log in
                {loginOff && <span className="welcome-switch-why">{loginOff}</span>}
              </span>
              <Switch
                on={config.launchAtLogin} label="Open Brevolin when you log in" disabled={loginOff !== null}
                onChange={(v) => saveConfig({ launchAtLogin: v })}
              />
            </div>
            <div className="welcome-switch">
              <span>
                Notify me when something needs attention
                {inBrowser && <span className="welcome-switch-why">{IN_BROWSER.notices}</span>}
              </span>
              <Switch on={config.notifications} label="Notify me when something needs attention" onChange={(v) => saveConfig({ notifications: v })} />
            </div>
          </div>
        )}
        <div className="welcome-foot">
          <span className="muted">History starts now and fills in over the next few minutes.</span>
          <Button variant="primary" onClick={start}>Get started</Button>
        </div>
      </div>
    </div>
  );
}
