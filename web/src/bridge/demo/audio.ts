// The demo's sound: a few devices and apps whose settings the Audio page can change.
import type { AudioDevice, AudioReport } from "../../store/types";

const dev = (id: number, name: string, transport: string, over: Partial<AudioDevice> = {}): AudioDevice => ({
  id, name, transport, isDefault: false, volume: 0.6, muted: false, canSetVolume: true, canMute: true, sampleRate: 48000, inUse: false, ...over,
});

const state: AudioReport = {
  outputs: [
    dev(1, "Built-in Audio Analog Stereo", "built-in", { isDefault: true, volume: 0.45, inUse: true }),
    dev(2, "WH-1000XM4", "bluetooth", { sampleRate: 44100 }),
    dev(3, "HDMI / DisplayPort", "display", { volume: null, canSetVolume: false }),
  ],
  inputs: [
    dev(0x80000004, "Built-in Audio Microphone", "built-in", { isDefault: true, volume: 0.7, inUse: true }),
    dev(0x80000005, "WH-1000XM4 Headset", "bluetooth", { sampleRate: 16000 }),
  ],
  apps: [
    { key: "firefox", name: "Firefox", pid: 4120, iconPath: null, playing: true, listening: false, volume: 1, muted: false, controlled: false },
    { key: "spotify", name: "Spotify", pid: 5230, iconPath: null, playing: true, listening: false, volume: 0.55, muted: false, controlled: true },
    { key: "us.zoom.Zoom", name: "Zoom", pid: 6400, iconPath: null, playing: false, listening: true, volume: 1, muted: false, controlled: false },
    { key: "com.discordapp.Discord", name: "Discord", pid: 7012, iconPath: null, playing: false, listening: false, volume: 1, muted: false, controlled: false },
  ],
  mixer: "ready",
};

export function audioReport(): AudioReport {
  return structuredClone(state);
}

export function setAppLoudness(key: string, volume: number, muted: boolean): string {
  const app = state.apps.find((a) => a.key === key);
  if (app) {
    app.volume = Math.min(1, Math.max(0, volume));
    app.muted = muted;
    app.controlled = app.playing && (app.volume < 0.999 || muted);
  }
  return state.mixer;
}

export function setAudioDevice(id: number, output: boolean, def: unknown, volume: unknown, muted: unknown): null {
  const list = output ? state.outputs : state.inputs;
  const d = list.find((x) => x.id === id);
  if (!d) throw new Error("That device didn't accept the change");
  if (def === true) {
    for (const x of list) x.isDefault = x === d;
    list.sort((a, b) => Number(b.isDefault) - Number(a.isDefault) || a.name.toLowerCase().localeCompare(b.name.toLowerCase()));
  }
  if (typeof volume === "number" && d.canSetVolume) d.volume = Math.min(1, Math.max(0, volume));
  if (typeof muted === "boolean") d.muted = muted;
  return null;
}
