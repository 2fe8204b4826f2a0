const GRID = [3, 8, 13];

export function DotGridMark({ size = 18 }: { size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 20 20" aria-hidden className="dot-grid">
      {GRID.flatMap((y, r) =>
        GRID.map((x, c) =>
          r === 2 && c === 2 ? (
            <circle key={`${r}${c}`} cx={x} cy={y} r={1.2} fill="none" stroke="var(--ink-4)" strokeWidth={0.8} />
          ) : (
            <circle key={`${r}${c}`} cx={x} cy={y} r={1.55} fill="var(--ink)" />
          ),
        ),
      )}
      <circle cx={17.4} cy={17.6} r={2.2} fill="var(--ember)" />
    </svg>
  );
}

export function Wordmark() {
  return (
    <span className="wordmark">
      <DotGridMark size={18} />
      <span>brevolin</span>
    </span>
  );
}
