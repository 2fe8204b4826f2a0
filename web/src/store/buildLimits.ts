// What this copy of the program cannot do (a development build cannot open at login, a build
// without an update key cannot look for updates), asked once per page. Until it answers, and
// when it cannot, nothing is held back: the command itself still says why it failed.
import { useEffect, useState } from "react";
import { api } from "../bridge/api";
import type { BuildLimits } from "./types";

export const NO_LIMITS: BuildLimits = { updates: null, launchAtLogin: null };

const reason = (v: unknown) => (typeof v === "string" && v.trim() !== "" ? v : null);

export function readLimits(v: unknown): BuildLimits {
  if (!v || typeof v !== "object") return NO_LIMITS;
  const o = v as Record<string, unknown>;
  return { updates: reason(o.updates), launchAtLogin: reason(o.launchAtLogin) };
}

let asked: Promise<BuildLimits> | null = null;

function ask(): Promise<BuildLimits> {
  asked ??= api.buildLimits().then(readLimits, () => {
    asked = null; // asked again by the next page that needs it
    return NO_LIMITS;
  });
  return asked;
}

export function useBuildLimits(): BuildLimits {
  const [limits, setLimits] = useState<BuildLimits>(NO_LIMITS);
  useEffect(() => {
    let live = true;
    void ask().then((l) => live && setLimits(l));
    return () => {
      live = false;
    };
  }, []);
  return limits;
}
