// The Audio page's texts that depend on the report: rates, transports, who plays and who listens.
import type { AudioApp, AudioDevice } from "../../store/types";

export const TRANSPORT_LABELS: Record<string, string> = {
  "built-in": "Built in", bluetooth: "Bluetooth", usb: "USB", display: "Display", airplay: "AirPlay",
  thunderbolt: "Thunderbolt", iphone: "iPhone", virtual: "Virtual", aggregate: "Combined", other: "Other",
};

export function transportLabel(t: string): string {
  return TRANSPORT_LABELS[t] ?? "Other";
}

// 44100 → "44.1 kHz", 48000 → "48 kHz", 0 → "".
export function rateText(hz: number): string {
  if (!(hz > 0)) return "";
  const k = hz / 1000;
  return `${Number.isInteger(k) ? String(k) : k.toFixed(1)} kHz`;
}

export function deviceLine(transport: string, hz: number, busy: boolean): string {
  return [transportLabel(transport), rateText(hz), busy ? "busy" : ""].filter(Boolean).join(" · ");
}

export function playersText(players: AudioApp[]): string {
  if (players.length === 0) return "nothing playing";
  const names = players.slice(0, 2).map((a) => a.name).join(", ");
  return `${names}${players.length > 2 ? ` +${players.length - 2}` : ""} playing`;
}

export function listenersVerb(n: number): string {
  return n === 1 ? "is" : "are";
}

export function percentText(volume: number, muted: boolean, offWord = "off"): string {
  return muted ? offWord : `${Math.round(volume * 100)}%`;
}

// A server that refused Brevolin showed it nothing: no device is missing, none was read.
export const SERVER_REFUSED = "sound server refused Brevolin";
export const SERVER_UNREAD = "Brevolin could not read the sound server: it refused the connection.";

export function serverRefused(r: { mixer: string; outputs: unknown[]; inputs: unknown[] }): boolean {
  return r.mixer === "denied" && r.outputs.length === 0 && r.inputs.length === 0;
}

// The Microphone cell: live while an app listens; with no sound server or no input device there
// is no microphone to call idle.
export function microphoneCell(listeners: AudioApp[], defaultIn: AudioDevice | null, noServer: boolean, refused = false): { value: string; sub: string } {
  if (listeners.length) return { value: "Live", sub: `${listeners.map((a) => a.name).join(", ")} ${listenersVerb(listeners.length)} listening` };
  if (noServer) return { value: "None", sub: "no sound server" };
  if (refused) return { value: "—", sub: SERVER_REFUSED };
  if (!defaultIn) return { value: "None", sub: "no microphone" };
  return { value: "Idle", sub: defaultIn.name };
}
