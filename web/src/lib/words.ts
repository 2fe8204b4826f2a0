// The computer's own words. The interface was first written for another OS; every word that
// names the machine, the OS, the file manager, the settings app or a modifier key lives here,
// so a port to another OS changes this one file. The demo backend and the pages both use it.

export const COMPUTER = "computer";
export const COMPUTER_CAPITAL = "Computer";
export const THIS_COMPUTER = "this computer";
export const SHOW_IN_FOLDER = "Show in folder";
export const SETTINGS_APP = "Settings";
export const MOD_KEY = "Ctrl";
// The OS's name when the program has not said it yet (os-release NAME on the native side).
export const OS_FALLBACK = "Linux";
// The one OS whose own programs the process explanations were first written for; they apply only
// where the OS's group carries this name.
export const MACOS_NAME = "macOS";

// A place in the settings app: "Settings › Privacy › Microphone".
export function settingsPath(...steps: string[]): string {
  return [SETTINGS_APP, ...steps].join(" \u203a ");
}

// "Ctrl+," for the key the page listens to; shift and alt in the order Linux menus print them.
export function shortcut(key: string, opts: { shift?: boolean; alt?: boolean } = {}): string {
  return [MOD_KEY, opts.shift ? "Shift" : "", opts.alt ? "Alt" : "", key].filter(Boolean).join("+");
}

// The program names the OS's own group after the OS, so the page learns the name from it.
export function osName(groups?: ReadonlyArray<{ id: string; name: string }> | null): string {
  const system = groups?.find((g) => g.id === "system");
  return system && system.name.trim() !== "" ? system.name : OS_FALLBACK;
}

// Where Brevolin's readings sit: the panel's area of status icons. ("Menu bar" would name the
// row of menus above a window here; the stored keys keep their names, menuBar and its kin.)
export const STATUS_BAR = "status bar";
export const STATUS_BAR_CAPITAL = "Status bar";

// Where the desktop lists the programs that open at login (the autostart entries).
export const LOGIN_ITEMS_PLACE = "your desktop's startup applications";

// The Audio page: per-app loudness rides on the sound server (PulseAudio, or PipeWire's pulse
// server), so its guidance names that instead of the OS's privacy settings.
export const AUDIO_UNSUPPORTED = "Setting one app's loudness needs a running sound server (PulseAudio or PipeWire). Nothing answers right now.";
export const AUDIO_DENIED = "The sound server refused Brevolin. Allow it in the sound settings and levels apply at once.";
export const AUDIO_ASK = "The first change asks the sound server for access. Nothing is recorded or kept.";
export const AUDIO_SETTINGS_BUTTON = "Open Sound settings";
export function audioHandBack(os: string): string {
  return `Levels are remembered per app and come back the next time it makes a sound. 100% hands the app back to ${os} untouched.`;
}

// Hardware or services this computer lacks: the page says so instead of drawing a zero or "On".
export const NO_BLUETOOTH_ADAPTER = "No Bluetooth adapter";
export const NO_SOUND_SERVER = "No sound server";
// What stands where energy per app would be, on a system that does not count it.
export const ENERGY_NOT_MEASURED = "Energy per process is not measured here (Linux has no per-process energy counter).";

// The web host's page without a key the program accepts: what happened, and how to get back in.
export const NO_KEY = {
  missingTitle: "This tab isn't connected to Brevolin",
  missingBody: "Brevolin lets in only the pages it opens itself, with a key that only they hold. This tab came without one.",
  endedTitle: "Brevolin has ended this page's session",
  endedBody: "Brevolin no longer accepts this page's key: it was quit or started again since the page opened.",
  howTitle: "To open Brevolin again",
  steps: [
    `Start Brevolin from your desktop's menu of apps, or run brevolin in a terminal on ${THIS_COMPUTER}. The Brevolin that is running opens its window in a new tab.`,
    "No browser opens by itself? Open the launch page Brevolin printed in its terminal (file://…/launch.html): it leads here with a fresh key.",
    "Brevolin open in another tab of this browser? Try again, and that tab lets this one in.",
  ],
  retry: "Try again",
  asking: "Asking the other tabs…",
  noneAnswered: "No other tab of this browser has Brevolin open.",
};

// The web host's page while the program is not running (it quit or crashed): nothing it shows
// would be current, so it says so, and finds the program again by itself.
export const STOPPED = {
  title: "Brevolin has stopped",
  body: "It quit or ended unexpectedly, so this page has nothing current to show. It comes back by itself once Brevolin runs again.",
  howTitle: "To start Brevolin again",
  step: `Start it from your desktop's menu of apps, or run brevolin in a terminal on ${THIS_COMPUTER}.`,
  looking: "Looking for Brevolin…",
  next: (secs: number) => `Looking again in ${secs} s.`,
  retry: "Try now",
};

// Linux's names for what the pages explain. Storage measures the file system mounted at "/".
export const ROOT_DISK = "root file system";
export const SHELL_PROCESS = "A command-line shell, the kind a terminal runs.";
// Agents run in terminal emulators of every name; none is "Terminal".
export const INSIDE_A_TERMINAL = "not hidden inside a terminal";
// RAM's figures: wired is the kernel's own unreclaimable memory; compressed is what zram devices
// and zswap hold, which many systems have none of.
export const WIRED_IS = "kernel memory";
export function compressedIs(bytes: number): string {
  return bytes > 0 ? "zram/zswap" : "none";
}
// Whoever takes in a process whose parent ended: pid 1, or the user's service manager acting as
// one. Linux calls both init.
export const ADOPTER = "init";

// Privacy: what the program asks of the network, in a build that checks for updates and in one
// that does not.
export function networkUse(siteHost: string, updatesOff: boolean): string {
  return updatesOff
    ? "It makes no network request of its own: this build does not check for updates."
    : `The one network request it makes is the update check: it asks ${siteHost} for its list of versions, and nothing about you goes with it.`;
}

// What's new names the version the user is on; "Updated to" only when there was an earlier one.
export function versionLine(current: string, updatedFrom: string): string {
  return updatedFrom !== "" ? `Updated to ${current}. Here's what you'll notice.` : `This is Brevolin ${current}. Here's what you'll notice.`;
}

// The web host has no status bar: the verdict and the notices are in the browser tab, and on the
// desktop only where a notification service runs.
export const IN_BROWSER = {
  verdict: "In this browser tab the verdict heads the Pulse page, and the rest of the window holds the whole picture.",
  notices: "Notices appear where your desktop runs a notification service; in this tab, whatever needs attention heads the Pulse page.",
  // Opening at login and the status bar's readings belong to the copy with its own windows.
  loginLaunch: `It starts the copy with its own windows, in the ${STATUS_BAR} and without a window — not this tab. Also listed in ${LOGIN_ITEMS_PLACE}.`,
  statusBar: `These are for the copy with its own windows: this tab has no ${STATUS_BAR}.`,
};
