import { Fragment, useMemo, useState, type ReactNode } from "react";
import { area as d3area, curveMonotoneX, line as d3line } from "d3-shape";
import { formatClock } from "../format/format";
import { axisTop, distinctTicks, downsample, peakOf, placeTimeLabels, spanClass, summarize, timeTicks, valueTicks, type ChartPoint, type Current } from "./chartMath";
import { useAnimationGate, useGradientId, useWidth } from "./hooks";
import { inTimeOrder } from "../lib/timeOrder";

export interface Series { key: string; label: string; color: string }

export interface TimeSeriesChartProps {
  data: ChartPoint[];
  series: Series[];
  mode?: string;
  height?: number;
  max?: number;
  fmt?: (v: number) => string;
  // The figures above the plot (legend, now, average), written as the page writes the same
  // figures beside the chart; the axis keeps `fmt`.
  valueFmt?: (v: number) => string;
  annotatePeak?: boolean;
  // The figure shown beside the chart: the peak takes it in, written as `peakFmt` writes it.
  current?: Current;
  peakFmt?: (v: number) => string;
  tickBase?: number;
  average?: boolean;
  legend?: boolean;
  nowInSummary?: boolean;
  days?: boolean;
  empty?: ReactNode;
  // The figures of this moment, one per series, as the page shows them beside the chart: the
  // legend reads these rather than the last point, which may be older or a bucket's average.
  now?: number[];
}

const AXIS_W = 76;
const TIME_H = 18;
const M = { top: 6, right: 4 };

const v = (p: ChartPoint, i: number) => (Number.isFinite(p.v[i]) ? p.v[i] : 0);
const seriesAverage = (points: ChartPoint[], i: number) => (points.length ? points.reduce((a, p) => a + v(p, i), 0) / points.length : 0);
const hogOf = (p: ChartPoint) => (p.hog && p.hog !== "—" ? p.hog : null);

export function TimeSeriesChart(props: TimeSeriesChartProps) {
  const {
    data, series, height = 220, max, fmt = (x) => x.toFixed(0), annotatePeak = true, tickBase = 1, average = true,
    days = false, empty = "Collecting readings…", current,
  } = props;
  const peakFmt = props.peakFmt ?? fmt;
  const valueFmt = props.valueFmt ?? fmt;
  const stack = props.mode === "stack";
  const legend = props.legend ?? series.length > 1;
  const nowInSummary = props.nowInSummary ?? true;
  const [wrapRef, width] = useWidth<HTMLDivElement>();
  const gradId = useGradientId("tsc");
  const [hover, setHover] = useState<number | null>(null);

  // The points come in the order they were taken; after the clock was set back their times turn
  // back, and the time axis runs one way.
  const ordered = useMemo(() => inTimeOrder(data), [data]);
  const points = useMemo(() => downsample(ordered), [ordered]);
  const sum = useMemo(() => summarize(points, stack), [points, stack]);
  const span = ordered.length > 1 ? ordered[ordered.length - 1].t - ordered[0].t : 0;
  const gateKey = `${spanClass(span)}:${series.map((s) => s.key).join(",")}`;
  const growing = useAnimationGate(gateKey, 1100);

  if (points.length < 2) {
    return (
      <div className="tsc-empty" style={{ height }}>
        {empty}
      </div>
    );
  }

  const top = axisTop(sum, tickBase, max) || 1;
  const ticks = distinctTicks(valueTicks(top, tickBase, top === max ? max : undefined), fmt);
  const plotW = Math.max(0, width - AXIS_W - M.right);
  const plotH = Math.max(1, height - TIME_H - M.top);
  const t0 = points[0].t;
  const t1 = points[points.length - 1].t;
  const x = (t: number) => (t1 > t0 ? ((t - t0) / (t1 - t0)) * plotW : 0);
  const y = (val: number) => M.top + plotH - (Math.min(Math.max(val, 0), top) / top) * plotH;

  // Stacked series sit on the running total of the ones before them.
  const layers = series.map((_, si) =>
    points.map((p) => {
      let base = 0;
      if (stack) for (let k = 0; k < si; k++) base += v(p, k);
      return { t: p.t, y0: base, y1: base + v(p, si) };
    }),
  );
  type L = { t: number; y0: number; y1: number };
  const areaGen = d3area<L>().x((d) => x(d.t)).y0((d) => y(d.y0)).y1((d) => y(d.y1)).curve(curveMonotoneX);
  const lineGen = d3line<L>().x((d) => x(d.t)).y((d) => y(d.y1)).curve(curveMonotoneX);

  const offset = new Date(t0).getTimezoneOffset() * 60000;
  const tLabels = placeTimeLabels(timeTicks(t0, t1, offset), x, plotW, (t) => formatClock(t, days));

  const onMove = (e: React.MouseEvent<SVGSVGElement>) => {
    const rect = e.currentTarget.getBoundingClientRect();
    const px = ((e.clientX - rect.left) / Math.max(1, rect.width)) * width;
    if (px > plotW) { setHover(null); return; }
    const t = t0 + (px / Math.max(1, plotW)) * (t1 - t0);
    let best = 0;
    for (let i = 1; i < points.length; i++) if (Math.abs(points[i].t - t) < Math.abs(points[best].t - t)) best = i;
    setHover(best);
  };

  const peak = peakOf(points, sum, current);
  const last = points[points.length - 1];
  const nowOf = (i: number) => (props.now && Number.isFinite(props.now[i]) ? props.now[i] : v(last, i));
  const nowTotal = props.now ? (stack ? series.reduce((a, _, i) => a + nowOf(i), 0) : nowOf(0)) : sum.now;
  const hp = hover !== null ? points[hover] : null;
  const avgVisible = average && sum.average <= top;
  // Side by side, each series has its own average; a stack's is its total's.
  const averages = !stack && series.length > 1 ? series.map((_, i) => seriesAverage(points, i)) : null;

  return (
    <div className="tsc">
      <div className="tsc-summary">
        {legend
          ? series.map((s, i) => (
              <span key={s.key} className="item">
                <i style={{ background: s.color }} />
                <span className="muted">{s.label}</span> <span className="num">{valueFmt(nowOf(i))}</span>
              </span>
            ))
          : nowInSummary && (
              <span className="item">
                <span className="muted">{stack ? "Total" : series[0]?.label}</span> <span className="muted">now</span>{" "}
                <span className="num">{valueFmt(nowTotal)}</span>
              </span>
            )}
        {averages ? (
          <span className="item">
            <span className="muted">Average</span>
            {series.map((s, i) => (
              <Fragment key={s.key}>
                {" "}<span className="muted">{`${i ? "· " : ""}${s.label}`}</span> <span className="num">{valueFmt(averages[i])}</span>
              </Fragment>
            ))}
          </span>
        ) : (
          <span className="item">
            <span className="muted">Average</span> <span className="num">{valueFmt(sum.average)}</span>
          </span>
        )}
        {annotatePeak && peak && peak.value > 0 && (
          <span className="item">
            <span className="muted">Peak</span> <span className="num">{peakFmt(peak.value)}</span> <span className="muted">at</span>{" "}
            <span className="num">{formatClock(peak.t, days)}</span>
            {peak.hog && peak.hog !== "—" && <span className="muted">{`, ${peak.hog}`}</span>}
          </span>
        )}
      </div>
      <div className="tsc-plot" ref={wrapRef} style={{ height }}>
        {width > 0 && (
          <svg width={width} height={height} onMouseMove={onMove} onMouseLeave={() => setHover(null)} role="img">
            <defs>
              {series.map((s, i) => (
                <linearGradient key={s.key} id={`${gradId}-${i}`} x1="0" y1="0" x2="0" y2="1">
                  <stop offset="0%" stopColor={s.color} stopOpacity={stack ? 0.55 : 0.34} />
                  <stop offset="100%" stopColor={s.color} stopOpacity={stack ? 0.25 : 0} />
                </linearGradient>
              ))}
              <clipPath id={`${gradId}-clip`}>
                <rect x={0} y={0} width={plotW} height={M.top + plotH} className={growing ? "tsc-grow" : undefined} />
              </clipPath>
            </defs>
            {ticks.map((tk) => (
              <Fragment key={tk}>
                <line x1={0} x2={plotW} y1={y(tk)} y2={y(tk)} stroke="var(--rule)" strokeDasharray="3 5" />
                <text x={plotW + M.right + 6} y={y(tk) + 4} className="tsc-axis">{fmt(tk)}</text>
              </Fragment>
            ))}
            <g clipPath={`url(#${gradId}-clip)`}>
              {layers.map((l, i) => (
                <g key={series[i].key}>
                  <path d={areaGen(l) ?? ""} fill={`url(#${gradId}-${i})`} />
                  <path d={lineGen(l) ?? ""} fill="none" stroke={series[i].color} strokeWidth={2} />
                </g>
              ))}
            </g>
            {average && averages
              ? averages.map((a, i) => a <= top && (
                  <line key={series[i].key} x1={0} x2={plotW} y1={y(a)} y2={y(a)} stroke={series[i].color} strokeOpacity={0.6} strokeDasharray="4 4" />
                ))
              : avgVisible && (
                  <line x1={0} x2={plotW} y1={y(sum.average)} y2={y(sum.average)} stroke="var(--ink-3)" strokeOpacity={0.6} strokeDasharray="4 4" />
                )}
            <line x1={0} x2={plotW} y1={M.top + plotH} y2={M.top + plotH} stroke="var(--rule)" />
            {tLabels.map((l) => (
              <text key={l.t} x={l.x} y={height - 4} textAnchor={l.anchor} className="tsc-axis">
                {formatClock(l.t, days)}
              </text>
            ))}
            {hp && (
              <g>
                <line x1={x(hp.t)} x2={x(hp.t)} y1={M.top} y2={M.top + plotH} stroke="var(--ink-4)" />
                {series.map((s, i) => (
                  <circle key={s.key} cx={x(hp.t)} cy={y(layers[i][hover!].y1)} r={4} fill={s.color} stroke="var(--panel)" strokeWidth={2} />
                ))}
              </g>
            )}
          </svg>
        )}
        {hp && (
          <div className="tsc-tip" style={{ left: Math.min(x(hp.t) + 12, Math.max(0, plotW - 180)), top: 8 }}>
            <div className="num muted">{formatClock(hp.t, days)}</div>
            {series.map((s, i) => (
              <div key={s.key} className="row">
                <i style={{ background: s.color }} />
                <span>{s.label}</span>
                <span className="num">{fmt(v(hp, i))}</span>
              </div>
            ))}
            {stack && series.length > 1 && (
              <div className="row total">
                <span>Total</span>
                <span className="num">{fmt(series.reduce((a, _, i) => a + v(hp, i), 0))}</span>
              </div>
            )}
            {hogOf(hp) && (
              <div className="hog">
                <span className="muted">Using the most:</span> {hogOf(hp)}
              </div>
            )}
          </div>
        )}
      </div>
    </div>
  );
}
