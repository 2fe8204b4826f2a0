// Preferences: every control shows the store's settings and saves its one key at once.
import { caps } from "../../bridge/internals";
import { Segmented } from "../../kit/Button";
import { Switch } from "../../kit/Switch";
import { shortenHome } from "../../lib/projects";
import { SITE_HOST } from "../../lib/site";
import { COMPUTER, IN_BROWSER, LOGIN_ITEMS_PLACE, networkUse, shortcut, STATUS_BAR } from "../../lib/words";
import { PageFrame } from "../../shell/PageFrame";
import { useBuildLimits } from "../../store/buildLimits";
import { useStore } from "../../store/StoreProvider";
import type { Config } from "../../store/types";
import type { PageProps } from "../pageProps";
import { AboutSection } from "./AboutSection";
import { Row, Section, Slider } from "./controls";
import { MakeItYoursSection } from "./MakeItYoursSection";
import { MenuBarSection } from "./MenuBarSection";
import "./preferences.css";

const THEMES: { value: Config["theme"]; label: string }[] = [
  { value: "system", label: "Automatic" }, { value: "light", label: "Light" }, { value: "dark", label: "Dark" },
];
const TEXT_SIZES: { value: Config["textSize"]; label: string }[] = [
  { value: "auto", label: "Automatic" }, { value: "85", label: "85%" }, { value: "100", label: "100%" },
  { value: "115", label: "115%" }, { value: "130", label: "130%" }, { value: "150", label: "150%" },
];

type NumberKey = { [K in keyof Config]: Config[K] extends number ? K : never }[keyof Config];
interface SliderSpec { key: NumberKey; label: string; min: number | ((c: Config) => number); max: number; step: number; unit: string }

// Rows of one or two sliders: label, hint, then each slider's key, range, step and unit.
const THRESHOLDS: [string, string, SliderSpec[]][] = [
  ["An app keeps the CPU busy", "Average share of one core, and for how long.", [
    { key: "cpuHogPercent", label: "An app keeps the CPU busy: share", min: 40, max: 400, step: 10, unit: "%" },
    { key: "cpuHogMinutes", label: "An app keeps the CPU busy: minutes", min: 3, max: 60, step: 1, unit: "min" },
  ]],
  ["An app keeps growing in memory", "Growth within an hour, climbing steadily.", [
    { key: "memoryGrowthGb", label: "An app keeps growing in memory", min: 0.5, max: 8, step: 0.25, unit: "GB" },
  ]],
  ["An app hammers the disk", "Written in ten minutes.", [{ key: "diskBurstGb", label: "An app hammers the disk", min: 1, max: 50, step: 1, unit: "GB" }]],
  ["An app moves a lot of data", "Sent and received in ten minutes.", [
    { key: "networkBurstGb", label: "An app moves a lot of data", min: 0.5, max: 50, step: 0.5, unit: "GB" },
  ]],
  ["A dev server sits idle", "With nothing connected and no CPU.", [{ key: "idleDevHours", label: "A dev server sits idle", min: 1, max: 48, step: 1, unit: "h" }]],
  ["An AI session is forgotten", "Quiet time before it is called stale, then forgotten.", [
    { key: "staleHours", label: "An AI session is forgotten: hours until stale", min: 1, max: 48, step: 1, unit: "h stale" },
    { key: "abandonedHours", label: "An AI session is forgotten: hours until forgotten", min: (c) => c.staleHours + 1, max: 168, step: 1, unit: "h" },
  ]],
];

const SAMPLING: [string, SliderSpec][] = [
  ["While Brevolin is in front", { key: "fastSecs", label: "While Brevolin is in front", min: 1, max: 10, step: 1, unit: "s" }],
  ["In the background", { key: "idleSecs", label: "In the background", min: (c) => Math.max(2, c.fastSecs), max: 60, step: 1, unit: "s" }],
];

function Sliders({ specs, config, save }: { specs: SliderSpec[]; config: Config; save: (p: Partial<Config>) => void }) {
  return (
    <div className="pref-sliders">
      {specs.map((s) => (
        <Slider
          key={s.key}
          label={s.label}
          value={config[s.key]}
          min={typeof s.min === "function" ? s.min(config) : s.min}
          max={s.max}
          step={s.step}
          unit={s.unit}
          onChange={(v) => save({ [s.key]: v } as Partial<Config>)}
        />
      ))}
    </div>
  );
}

export function PreferencesPage(_: PageProps) {
  // The web host runs in a browser tab, without a status bar.
  const inBrowser = caps.transport === "http";
  const { config, frame, machine, saveConfig: save } = useStore();
  const limits = useBuildLimits();
  if (!config) return <PageFrame title="Preferences" />;
  const dataPath = machine?.supportDir ? shortenHome(machine.supportDir, machine.home) : "~/.local/share/app.brevolin.desktop";

  return (
    <PageFrame title="Preferences" subtitle="Applied as you change them">
      <div className="pref-column">
        <Section title="General">
          <Row
            label="Open Brevolin when you log in"
            hint={limits.launchAtLogin ?? (inBrowser ? IN_BROWSER.loginLaunch : `It starts in the ${STATUS_BAR}, without a window. Also listed in ${LOGIN_ITEMS_PLACE}.`)}
          >
            <Switch
              on={config.launchAtLogin} label="Open Brevolin when you log in" disabled={limits.launchAtLogin !== null}
              onChange={(v) => save({ launchAtLogin: v })}
            />
          </Row>
          <Row label="Notify me about problems" hint={`Only warnings, once per problem, and never more than once in six hours.${inBrowser ? ` ${IN_BROWSER.notices}` : ""}`}>
            <Switch on={config.notifications} label="Notify me about problems" onChange={(v) => save({ notifications: v })} />
          </Row>
          <Row label="Appearance">
            <Segmented value={config.theme} options={THEMES} onChange={(v) => save({ theme: v })} label="Appearance" />
          </Row>
          <Row
            label="Text size"
            hint={`Automatic is larger on big and standard-resolution displays. ${shortcut("+")}, ${shortcut("−")} and ${shortcut("0")} work anywhere in the window.`}
          >
            <Segmented value={config.textSize} options={TEXT_SIZES} onChange={(v) => save({ textSize: v })} label="Text size" />
          </Row>
        </Section>

        <MenuBarSection config={config} frame={frame} save={save} inBrowser={inBrowser} />
        <MakeItYoursSection config={config} save={save} />

        <Section title="Units">
          <Row
            label="CPU per app"
            hint={config.cpuScale === "mac" ? "Each app's slice of all cores together — they sum to the headline load." : "Each core counts as 100%, so a busy app can read 300%."}
          >
            <Segmented
              value={config.cpuScale}
              options={[{ value: "mac", label: `Per ${COMPUTER}` }, { value: "core", label: "Per core" }]}
              onChange={(v) => save({ cpuScale: v })}
              label="CPU per app"
            />
          </Row>
          <Row label="Network speed" hint="MB/s matches file sizes; Mb/s matches what your provider advertises (8× larger).">
            <Segmented value={config.networkUnit} options={[{ value: "bytes", label: "MB/s" }, { value: "bits", label: "Mb/s" }]} onChange={(v) => save({ networkUnit: v })} label="Network speed" />
          </Row>
          <Row label="Temperature">
            <Segmented value={config.temperatureUnit} options={[{ value: "c", label: "°C" }, { value: "f", label: "°F" }]} onChange={(v) => save({ temperatureUnit: v })} label="Temperature" />
          </Row>
        </Section>

        <Section title="When to speak up" note="Brevolin errs towards silence. These are the lines an app has to cross before it is pointed out.">
          {THRESHOLDS.map(([label, hint, specs]) => (
            <Row key={label} label={label} hint={hint}>
              <Sliders specs={specs} config={config} save={save} />
            </Row>
          ))}
        </Section>

        <Section
          title="Sampling"
          note={`Brevolin samples quickly while you are looking at it, and slows down by itself when its window is behind other apps or closed, so watching your ${COMPUTER} never costs it much.`}
        >
          {SAMPLING.map(([label, spec]) => (
            <Row key={label} label={label}>
              <Sliders specs={[spec]} config={config} save={save} />
            </Row>
          ))}
        </Section>

        <Section title="Privacy">
          <p className="pref-paragraph">
            Brevolin reads your {COMPUTER} and keeps what it learns in <code>{dataPath}</code>. It has no account, sends no analytics,
            installs nothing that runs as root, and never reads another app's environment variables — which is where API keys live.{" "}
            {networkUse(SITE_HOST, limits.updates !== null)} Nothing about your apps or your usage leaves this {COMPUTER}.
          </p>
        </Section>

        <AboutSection save={save} />
      </div>
    </PageFrame>
  );
}
