// One method per native command the page uses.
import { call } from "./call";
import type {
  ActionOutcome, ActionPreview, ActionRecord, AudioReport, BluetoothReport, BuildLimits, Config, Frame, GroupSeries, MachineInfo, PortEntry,
  ProcessInfo, SensorsReport, SysPoint, Totals, UpdateStatus, Usage,
} from "../store/types";

export interface AudioChange { default?: boolean; volume?: number; muted?: boolean }

export const api = {
  machine: () => call<MachineInfo>("machine"),
  frame: () => call<Frame | null>("frame"),
  history: (range: string) => call<SysPoint[]>("history", { range }),
  usage: (range: string) => call<Usage[]>("usage", { range }),
  writtenToday: () => call<number>("written_today"),
  totals: () => call<Totals>("totals"),
  groupSeries: (id: string) => call<GroupSeries>("group_series", { id }),
  sparks: (n: number) => call<Record<string, [number[], number[]]>>("sparks", { n }),
  groupProcesses: (id: string) => call<ProcessInfo[]>("group_processes", { id }),
  ports: () => call<PortEntry[]>("ports"),
  actionLog: () => call<ActionRecord[]>("action_log"),
  appIcon: (path: string) => call<string | null>("app_icon", { path }),
  sensors: () => call<SensorsReport>("sensors"),
  bluetooth: (refresh: boolean) => call<BluetoothReport>("bluetooth", { refresh }),
  audio: () => call<AudioReport>("audio"),
  // JSON.stringify drops undefined keys; the command expects all three, null when unchanged.
  setAudioDevice: (id: number, output: boolean, change: AudioChange) =>
    call<null>("set_audio_device", { id, output, default: change.default ?? null, volume: change.volume ?? null, muted: change.muted ?? null }),
  setAppLoudness: (key: string, volume: number, muted: boolean) => call<string>("set_app_loudness", { key, volume, muted }),
  openAudioPrivacy: () => call<null>("open_audio_privacy"),
  openLink: (url: string) => call<null>("open_link", { url }),
  updateState: () => call<UpdateStatus>("update_state"),
  buildLimits: () => call<BuildLimits>("build_limits"),
  checkUpdate: () => call<UpdateStatus>("check_update"),
  installUpdate: () => call<null>("install_update"),
  getConfig: () => call<Config>("get_config"),
  // `keys`: the keys of `config` that are the user's changes; the program keeps its own values of
  // the others.
  setConfig: (config: Config, keys: (keyof Config)[]) => call<Config>("set_config", { config, keys }),
  snoozeInsight: (id: string, hours: number) => call<null>("snooze_insight", { id, hours }),
  preview: (kind: string, target: string) => call<ActionPreview>("preview", { kind, target }),
  perform: (kind: string, target: string) => call<ActionOutcome>("perform", { kind, target }),
  saveImage: (base64Png: string, name: string) => call<string>("save_image", { base64Png, name }),
  reveal: (path: string) => call<null>("reveal", { path }),
  openStorage: () => call<null>("open_storage"),
  openWindow: (route?: string) => call<null>("open_window", route === undefined ? {} : { route }),
  hidePopover: () => call<null>("hide_popover"),
  takeRoute: () => call<string | null>("take_route"),
  titleBarDoubleClick: () => call<null>("title_bar_double_click"),
  theme: () => call<"dark" | "light">("theme"),
  quit: () => call<never>("quit_brevolin"),
};
