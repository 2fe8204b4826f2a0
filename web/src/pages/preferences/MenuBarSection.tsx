import { Segmented } from "../../kit/Button";
import { Switch } from "../../kit/Switch";
import { previewBar, READINGS, readingDetail } from "../../lib/menuBarReadings";
import { IN_BROWSER, STATUS_BAR, STATUS_BAR_CAPITAL } from "../../lib/words";
import type { Config, Frame } from "../../store/types";
import { ChoiceList } from "./ChoiceList";
import { Row, Section } from "./controls";

const MARK_NOTE =
  "Pick the readings that sit beside the dot-grid mark, and their order. With none picked only the mark shows; its odd dot, the larger one out of line, lights up when something needs you.";
const STYLES = [{ value: "value", label: "Value" }, { value: "graph", label: "Graph" }, { value: "both", label: "Both" }];

export function MenuBarSection({ config, frame, save, inBrowser }: { config: Config; frame: Frame | null; save: (p: Partial<Config>) => void; inBrowser: boolean }) {
  const menuBar = config.menuBar ?? [];
  const units = { temperatureUnit: config.temperatureUnit, networkUnit: config.networkUnit };
  return (
    <Section
      title={STATUS_BAR_CAPITAL}
      note={`${inBrowser ? `${IN_BROWSER.statusBar} ` : ""}${MARK_NOTE}`}
    >
      <Row label="A separate item for each reading" hint={`Each reading gets its own spot in the ${STATUS_BAR}.`}>
        <Switch on={config.menuBarSeparate} label="A separate item for each reading" onChange={(v) => save({ menuBarSeparate: v })} />
      </Row>
      {config.menuBarSeparate && (
        <Row label="Each item shows">
          <Segmented value={config.menuBarStyle} options={STYLES} onChange={(v) => save({ menuBarStyle: v })} label="Each item shows" />
        </Row>
      )}
      <div className="menubar-preview" aria-label={`${STATUS_BAR_CAPITAL} preview`}>
        <span className="dim">Preview</span>
        <span className="num">{previewBar(menuBar, frame, units)}</span>
      </div>
      <ChoiceList
        table={READINGS}
        chosen={menuBar}
        onSave={(next) => save({ menuBar: next })}
        detail={(r) => <span className="num">{readingDetail(r.key, frame, units)}</span>}
        moveLabels={() => ["Move left", "Move right"]}
        switchLabel={(r) => `${r.label} in the ${STATUS_BAR}`}
      />
    </Section>
  );
}
