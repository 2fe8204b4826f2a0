// What changed per major.minor version, and which entries a user has yet to see.
import { compareVersions } from "./version";
import { MOD_KEY } from "./words";

export type EntryIcon = "type" | "thermometer" | "pulse" | "sparkles";
export interface WhatsNewEntry { icon: EntryIcon; title: string; body: string; route: string | null }

const TABLE = new Map<string, WhatsNewEntry[]>([
  [
    "1.1",
    [
      {
        icon: "type", title: "Readable on every screen", route: "settings",
        body: `Text is larger and clearer, pages use the whole window, and big or standard-resolution displays get larger text automatically. ${MOD_KEY}++ and ${MOD_KEY}+− change it anywhere.`,
      },
      {
        icon: "thermometer", title: "Thermals, in plain words", route: "thermals",
        body: "Every part of your computer, from the cores to the battery, named the way you'd name it, with how close each one is to its limit.",
      },
      {
        icon: "pulse", title: "A new Pulse", route: "overview",
        body: "Every part of your computer on one page, one card each: what's using the most, your AI agents, storage, battery, heat and what Brevolin freed today. Anything that needs you says so in a word.",
      },
    ],
  ],
]);

export function majorMinor(version: string): string {
  return String(version ?? "").split(".").slice(0, 2).join(".");
}

export function hasEntries(current: string): boolean {
  return TABLE.has(majorMinor(current));
}

// `updatedFrom`: the version seen before, empty when none was (a first install, or asked again).
export interface Shown { version: string; entries: WhatsNewEntry[]; updatedFrom: string }

export function entriesToShow(current: string, seen: string): Shown | null {
  const key = majorMinor(current);
  const entries = TABLE.get(key);
  if (!entries) return null;
  if (seen !== "" && compareVersions(majorMinor(seen), key) >= 0) return null;
  return { version: key, entries, updatedFrom: seen };
}
