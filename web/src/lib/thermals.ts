// The Thermals page's judgements: the headline, the default part, the meters and the fan share.
import type { ChartPoint } from "../charts/chartMath";
import { formatDegrees, inTemperatureUnit, type TemperatureUnit } from "../format/format";
import type { SensorPart, SensorSummary, SysPoint } from "../store/types";
import { hogName } from "./machinePages";
import { COMPUTER } from "./words";

export type Tone = "good" | "warning" | "critical";
export interface Headline { tone: Tone | null; word: string | null; title: string; body: string }

export const PART_EXPLANATIONS = new Map<string, string>([
  ["cpu-p", "Where apps do their heavy work"],
  ["cpu-e", "Background and light work"],
  ["gpu", "Drawing the screen, video and games"],
  ["ane", "On-device AI and Apple Intelligence"],
  ["soc", "The rest of the chip: memory and controllers"],
  ["ssd", "The flash storage your files live on"],
  ["battery", "Warm while charging is normal"],
  ["power", "The power controllers and the board around the chip"],
  ["isp", "The camera's image processing"],
]);

export function partExplanation(key: string, os: string): string {
  return PART_EXPLANATIONS.get(key) ?? `Sensors ${os} doesn't name`;
}

export const STATE_BADGES = new Map<string, { word: string; tone: "neutral" | Tone }>([
  ["idle", { word: "Idle", tone: "neutral" }],
  ["cool", { word: "Normal", tone: "good" }],
  ["warm", { word: "Warm", tone: "warning" }],
  ["hot", { word: "Hot", tone: "critical" }],
]);

const reading = (p: SensorPart): number | null => (typeof p.hottest === "number" && Number.isFinite(p.hottest) ? p.hottest : null);

// The part with the highest reading; the battery runs warm by design and never leads.
export function warmestPart(parts: readonly SensorPart[]): SensorPart | null {
  let best: SensorPart | null = null;
  for (const p of parts) {
    const c = reading(p);
    if (c === null || p.key === "battery") continue;
    if (!best || c > (reading(best) as number)) best = p;
  }
  return best;
}

function hottestIn(parts: readonly SensorPart[], state: string): SensorPart | null {
  let best: SensorPart | null = null;
  for (const p of parts) {
    const c = reading(p);
    if (c === null || p.state !== state) continue;
    if (!best || c > (reading(best) as number)) best = p;
  }
  return best;
}

const verb = (key: string) => (key === "battery" || key === "ssd" ? "is" : "are");

export function osSentence(thermal: string, os: string): string {
  if (thermal === "nominal") return `${os} isn't slowing anything down.`;
  if (thermal === "fair") return `${os} has started managing heat, but nothing is slowed yet.`;
  return `${os} is slowing your ${COMPUTER} down to cool it.`;
}

export function headline(parts: readonly SensorPart[] | null, thermal: string, temp: (c: number) => string, os: string): Headline {
  if (!parts || parts.length === 0) return { tone: null, word: null, title: "Reading sensors…", body: "" };
  const sentence = osSentence(thermal, os);
  const warmest = warmestPart(parts);
  if (thermal === "serious" || thermal === "critical") {
    const lead = warmest ? `${warmest.label} are at ${temp(reading(warmest) as number)}. ` : "";
    return { tone: "critical", word: "Throttling", title: `Your ${COMPUTER} is hot enough to slow down`, body: `${lead}${sentence} Closing heavy apps helps it cool.` };
  }
  const hot = hottestIn(parts, "hot");
  if (hot) {
    return {
      tone: "critical", word: "Hot", title: `${hot.label} ${verb(hot.key)} running hot`,
      body: `${temp(reading(hot) as number)}, close to the ${temp(hot.limit)} limit. ${sentence}`,
    };
  }
  const warm = hottestIn(parts, "warm");
  if (warm) {
    return {
      tone: "warning", word: "Warm", title: `${warm.label} ${verb(warm.key)} warm`,
      body: `${temp(reading(warm) as number)}, well below the ${temp(warm.limit)} limit. ${sentence}`,
    };
  }
  const body = warmest
    ? `The warmest part is the ${warmest.label.toLowerCase()} at ${temp(reading(warmest) as number)}. The chip is built to run up to about ${temp(warmest.limit)}. ${sentence}`
    : sentence;
  return { tone: "good", word: "Normal", title: `Your ${COMPUTER} is running cool`, body };
}

export function thermalsSubtitle(summary: SensorSummary | null | undefined): string {
  if (!summary) return "Reading sensors…";
  const fans = summary.fans?.length ?? 0;
  // Nothing read at all says nothing about fans: "fanless" would be a guess.
  if (summary.sensorCount === 0 && fans === 0) return "No sensors read";
  return `${summary.sensorCount} sensors · ${fans === 0 ? "fanless" : `${fans} ${fans === 1 ? "fan" : "fans"}`}`;
}

export const NO_SENSORS = `No temperature sensors could be read on this ${COMPUTER}`;
export const PARTS_HEADING = `Parts of your ${COMPUTER}`;

export interface MeterCell { lit: boolean; color: string }

// Cells on a scale from 20 °C to the part's limit, each coloured by the temperature at its centre.
export function partMeter(celsius: number | null, part: Pick<SensorPart, "warmAt" | "hotAt" | "limit">, cells: number): MeterCell[] {
  const span = part.limit - 20;
  const ok = Number.isFinite(span) && span > 0;
  let lit = 0;
  if (ok && celsius !== null && Number.isFinite(celsius)) lit = Math.round(Math.min(1, Math.max(0, (celsius - 20) / span)) * cells);
  return Array.from({ length: cells }, (_, i) => {
    const at = 20 + ((i + 0.5) / cells) * (ok ? span : 0);
    const color = at >= part.hotAt ? "var(--critical)" : at >= part.warmAt ? "var(--warning)" : "var(--glacier)";
    return { lit: i < lit, color };
  });
}

export function fanShare(rpm: number, max: number): number {
  if (!(max > 0) || !Number.isFinite(rpm)) return 0;
  return Math.min(1, Math.max(0, rpm / max));
}

export function emptyPlaces(count: number): number {
  return (4 - (count % 4)) % 4;
}

// The processor temperature chart draws degrees in the user's unit, so its axis steps are round
// in that unit (0°, 50°, 100°) rather than converted Celsius steps (32°, 122°).
export function temperatureChartPoints(points: readonly SysPoint[], unit: TemperatureUnit): ChartPoint[] {
  return points.filter((p) => p.cpuTemp > 0).map((p) => ({ t: p.t, v: [inTemperatureUnit(p.cpuTemp, unit)], hog: hogName(p.topCpu) }));
}

// Axis and tooltip text of a value already in the user's unit.
export const axisDegrees = (v: number) => formatDegrees(v);
