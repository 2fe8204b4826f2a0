// A list of things to switch on and order: chosen ones first, each with its move buttons.
import type { ReactNode } from "react";
import { ArrowDown, ArrowUp } from "lucide-react";
import { Switch } from "../../kit/Switch";
import { arranged, moved, toggled } from "../../lib/choices";

export interface Choice { key: string; label: string }

export function ChoiceList<T extends Choice>({
  table, chosen, onSave, detail, moveLabels, switchLabel,
}: {
  table: readonly T[];
  chosen: readonly string[];
  onSave: (next: string[]) => void;
  detail: (item: T) => ReactNode;
  moveLabels: (item: T) => [string, string];
  // Says what the switch shows and where: the same label stands in other lists of the page.
  switchLabel: (item: T) => string;
}) {
  return (
    <div className="choice-list">
      {arranged(table, chosen).map(({ item, on }) => {
        const [earlier, later] = moveLabels(item);
        const move = (dir: -1 | 1) => {
          const next = moved(chosen, item.key, dir);
          if (next) onSave(next);
        };
        return (
          <div key={item.key} className={`choice${on ? "" : " off"}`} data-key={item.key}>
            <Switch on={on} label={switchLabel(item)} onChange={(v) => onSave(toggled(chosen, item.key, v))} />
            <span className="choice-label">{item.label}</span>
            <span className="choice-detail ellipsis">{detail(item)}</span>
            <span className="choice-moves" style={on ? undefined : { visibility: "hidden" }}>
              <button type="button" className="icon-button" aria-label={earlier} title={earlier} disabled={!on} onClick={() => move(-1)}>
                <ArrowUp size={13} />
              </button>
              <button type="button" className="icon-button" aria-label={later} title={later} disabled={!on} onClick={() => move(1)}>
                <ArrowDown size={13} />
              </button>
            </span>
          </div>
        );
      })}
    </div>
  );
}
