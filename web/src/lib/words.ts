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

// Where the desktop lists the programs that open at login (the autostart entries).
export const LOGIN_ITEMS_PLACE = "your desktop's startup applications";
