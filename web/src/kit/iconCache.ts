// One `app_icon` request per path for the page's life, shared while pending; failures count as
// no icon and are remembered too.
import { api } from "../bridge/api";

const cache = new Map<string, string | null>();
const pending = new Map<string, Promise<string | null>>();

export function cachedIcon(path: string): string | null | undefined {
  return cache.get(path);
}

export function loadIcon(path: string, ask: (p: string) => Promise<string | null> = api.appIcon): Promise<string | null> {
  if (cache.has(path)) return Promise.resolve(cache.get(path) ?? null);
  let p = pending.get(path);
  if (!p) {
    p = ask(path)
      .then((v) => (typeof v === "string" && (v.startsWith("data:image/") || v.startsWith("/assets/")) ? v : null), () => null)
      .then((v) => {
        cache.set(path, v);
        pending.delete(path);
        return v;
      });
    pending.set(path, p);
  }
  return p;
}
