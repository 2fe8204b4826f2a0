// localStorage can throw (disabled storage, private modes, quota); the page must keep working,
// so every access goes through here, with a small in-memory stand-in when the real one fails.

const fallback = new Map<string, string>();

export function readStored(key: string): string | null {
  try {
    return globalThis.localStorage ? globalThis.localStorage.getItem(key) : (fallback.get(key) ?? null);
  } catch {
    return fallback.get(key) ?? null;
  }
}

export function writeStored(key: string, value: string): void {
  fallback.set(key, value);
  try {
    globalThis.localStorage?.setItem(key, value);
  } catch {
    // the in-memory copy keeps the session consistent
  }
}

export function readSession(key: string): string | null {
  try {
    return globalThis.sessionStorage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeSession(key: string, value: string): void {
  try {
    globalThis.sessionStorage?.setItem(key, value);
  } catch {
    // without session storage a reload needs the address with its token again
  }
}

export function removeSession(key: string): void {
  try {
    globalThis.sessionStorage?.removeItem(key);
  } catch {
    // nothing stored, nothing to forget
  }
}
