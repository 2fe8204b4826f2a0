import { Switch } from "../../kit/Switch";
import { toggled } from "../../lib/choices";
import { shortcut } from "../../lib/words";
import { ROUTE_TABLE } from "../../shell/routes";
import type { Config } from "../../store/types";
import { ChoiceList } from "./ChoiceList";
import { Section } from "./controls";

const TILES = [
  { key: "cpu", label: "Processor", hint: "load and trend" },
  { key: "memory", label: "RAM", hint: "used and pressure" },
  { key: "disk", label: "Storage", hint: "space left and I/O" },
  { key: "network", label: "Traffic", hint: "in and out" },
  { key: "gpu", label: "Graphics", hint: "load and memory" },
  { key: "power", label: "Power", hint: "battery or watts" },
  { key: "thermals", label: "Thermals", hint: "temperature and fan" },
  { key: "accessories", label: "Accessories", hint: "lowest battery" },
  { key: "audio", label: "Audio", hint: "level and microphone" },
];

// Pulse has no title and cannot be hidden.
const SCREENS = ROUTE_TABLE.filter((g) => g.title !== null);

export function MakeItYoursSection({ config, save }: { config: Config; save: (p: Partial<Config>) => void }) {
  const hidden = config.hiddenScreens ?? [];
  return (
    <Section
      title="Make it yours"
      note={`Hidden screens are still reachable from Pulse's tiles, and ${shortcut("1")}–${shortcut("9")} follow the sidebar as it is shown.`}
    >
      <div className="pref-sub">
        <div className="pref-subtitle">Pulse tiles</div>
        <ChoiceList
          table={TILES}
          chosen={config.pulseTiles ?? []}
          onSave={(next) => save({ pulseTiles: next })}
          detail={(t) => <span className="muted">{t.hint}</span>}
          moveLabels={(t) => [`Move ${t.label} earlier`, `Move ${t.label} later`]}
          switchLabel={(t) => `${t.label} tile on Pulse`}
        />
      </div>
      <div className="pref-sub">
        <div className="pref-subtitle">Sidebar</div>
        <div className="screen-columns">
          {SCREENS.map((g) => (
            <div key={g.title} className="screen-group">
              <div className="mark">{g.title}</div>
              {g.items.map((item) => {
                const shown = !hidden.includes(item.route);
                const Icon = item.icon;
                return (
                  <div key={item.route} className={`screen${shown ? "" : " off"}`} data-route={item.route}>
                    <Switch on={shown} label={`${item.label} in the sidebar`} onChange={(v) => save({ hiddenScreens: toggled(hidden, item.route, !v) })} />
                    <Icon size={15} />
                    <span>{item.label}</span>
                  </div>
                );
              })}
            </div>
          ))}
        </div>
      </div>
    </Section>
  );
}
