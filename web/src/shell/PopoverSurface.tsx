// The popover's own pages come later; until then it shows the verdict and a way into the window.
import { api } from "../bridge/api";
import { Button } from "../kit/Button";
import { VerdictIcon } from "../kit/Status";
import { formatBytes, formatPercent } from "../format/format";
import { useStore } from "../store/StoreProvider";
import { Wordmark } from "./BrandMark";

export function PopoverSurface() {
  const { frame } = useStore();
  return (
    <div className="popover">
      <div className="popover-head"><Wordmark /></div>
      {frame ? (
        <div className="popover-body">
          <div className="verdict-line">
            <VerdictIcon level={frame.verdict.level} size={18} />
            <span>{frame.verdict.headline}</span>
          </div>
          <div className="num muted">
            {formatPercent(frame.system.cpu.total)} · {formatBytes(frame.system.memory.used)}
          </div>
        </div>
      ) : (
        <div className="popover-body muted">Reading this Mac…</div>
      )}
      <div className="popover-foot">
        <Button size="sm" onClick={() => void api.openWindow().catch(() => undefined)}>Open Brevolin</Button>
      </div>
    </div>
  );
}
