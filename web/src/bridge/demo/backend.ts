// Answers every command when the page runs in an ordinary browser, so it can be shown and
// tested with no native side. Shapes follow the real commands; figures are made up.
import type { Config } from "../../store/types";
import { demoFrame, snoozed } from "./frame";
import * as reports from "./reports";
import * as actions from "./actions";
import * as audio from "./audio";
import { demoPicture } from "./pictures";
import { DEMO_OS } from "./world";

const GB = 1024 ** 3;

let config: Config = {
  launchAtLogin: false, notifications: true, menuBar: ["cpu", "memory"], menuBarSeparate: false, menuBarStyle: "both",
  fastSecs: 2, idleSecs: 5, cpuScale: "mac", networkUnit: "bytes", temperatureUnit: "c", theme: "system", textSize: "auto",
  hiddenScreens: [], pulseTiles: ["cpu", "memory", "disk", "network", "gpu", "power", "thermals", "accessories"],
  cpuHogPercent: 80, cpuHogMinutes: 10, memoryGrowthGb: 1, diskBurstGb: 5, networkBurstGb: 2, idleDevHours: 2,
  staleHours: 4, abandonedHours: 24, onboarded: true, seenVersion: "1.1.0", snoozed: {},
};

const query = () => new URLSearchParams(typeof location === "undefined" ? "" : location.search);

function updateStatus() {
  const available = query().get("update") === "1" ? "1.2.0" : null;
  return { current: "1.1.0", available, notes: available ? "Faster charts and a calmer popover." : null, checkedAt: Date.now() - 600_000, error: null };
}

function str(v: unknown): string {
  return typeof v === "string" ? v : "";
}

function saveImage(base64Png: string, name: string): string {
  const file = `${name || "Brevolin"}.png`;
  if (typeof document !== "undefined" && base64Png.startsWith("data:image/png")) {
    const a = document.createElement("a");
    a.href = base64Png;
    a.download = file;
    a.click();
  }
  return `Downloads/${file}`;
}

// The keys a save names, as the program lays them over what it stores; the whole copy without.
function pickKeys(c: Partial<Config>, keys: unknown): Partial<Config> {
  if (!Array.isArray(keys)) return c;
  const out: Record<string, unknown> = {};
  for (const k of keys) if (typeof k === "string" && k in c) out[k] = c[k as keyof Config];
  return out as Partial<Config>;
}

function systemTheme(): "dark" | "light" {
  const q = query().get("theme");
  if (q === "dark" || q === "light") return q;
  return typeof matchMedia !== "undefined" && matchMedia("(prefers-color-scheme: light)").matches ? "light" : "dark";
}

async function answer(name: string, a: Record<string, unknown>): Promise<unknown> {
  switch (name) {
    case "machine":
      return { name: "Robin's laptop", model: "ThinkPad X1 Carbon", chip: "Intel Core Ultra 7 155U", cores: 8, performanceCores: 4, efficiencyCores: 4, memory: 16 * GB, os: `${DEMO_OS} 12`, hasBattery: true, home: "/home/robin", supportDir: "/home/robin/.local/share/app.brevolin.desktop", energyPerProcess: true };
    case "frame": return demoFrame();
    case "history": return reports.history(a.range);
    case "usage": return reports.usage(a.range);
    case "written_today": return reports.totals().diskWrittenToday;
    case "totals": return reports.totals();
    case "group_series": return reports.groupSeries(a.id);
    case "sparks": return reports.sparks(a.n);
    case "group_processes": return reports.groupProcesses(a.id);
    case "ports": return reports.ports();
    case "action_log": return actions.actionLog();
    case "app_icon": return demoPicture(a.path);
    case "sensors": return reports.sensors();
    case "bluetooth": return reports.bluetooth();
    case "audio": return audio.audioReport();
    case "set_app_loudness": return audio.setAppLoudness(str(a.key), Number(a.volume), a.muted === true);
    case "set_audio_device": return audio.setAudioDevice(Number(a.id), a.output === true, a.default, a.volume, a.muted);
    case "open_audio_privacy": return null;
    case "build_limits": return { updates: null, launchAtLogin: null };
    case "update_state":
    case "check_update": return updateStatus();
    case "get_config": return structuredClone(config);
    case "set_config":
      if (!a.config || typeof a.config !== "object") throw new Error("The settings could not be read.");
      config = { ...config, ...pickKeys(a.config as Partial<Config>, a.keys) };
      return structuredClone(config);
    case "snooze_insight": snoozed.add(str(a.id)); return null;
    case "preview": return actions.preview(str(a.kind), str(a.target));
    case "perform": return actions.perform(str(a.kind), str(a.target));
    case "save_image": return saveImage(str(a.base64Png), str(a.name));
    case "open_window":
      if (typeof window !== "undefined" && window.parent !== window) {
        window.parent.postMessage({ type: "brevolin:open", route: str(a.route) || "overview" }, "*");
      }
      return null;
    case "theme": return systemTheme();
    default: return null;
  }
}

export async function demoInvoke(name: string, args: object): Promise<unknown> {
  await new Promise((r) => setTimeout(r, 30));
  return answer(name, args as Record<string, unknown>);
}
