// Lists the user picks and orders: the menu-bar readings, the Pulse tiles, the hidden screens.

// Chosen keys first in their saved order, then the others in table order.
export function arranged<T extends { key: string }>(table: readonly T[], chosen: readonly string[]): { item: T; on: boolean }[] {
  const byKey = new Map(table.map((t) => [t.key, t] as [string, T]));
  const seen = new Set<string>();
  const out: { item: T; on: boolean }[] = [];
  for (const k of chosen) {
    const item = byKey.get(k);
    if (item && !seen.has(k)) {
      seen.add(k);
      out.push({ item, on: true });
    }
  }
  for (const item of table) if (!seen.has(item.key)) out.push({ item, on: false });
  return out;
}

// Switching on appends at the end; switching off removes every copy.
export function toggled(list: readonly string[], key: string, on: boolean): string[] {
  const rest = list.filter((k) => k !== key);
  return on ? [...rest, key] : rest;
}

// Swaps the key with its neighbour; null when it is already at that end (nothing to save).
export function moved(list: readonly string[], key: string, dir: -1 | 1): string[] | null {
  const i = list.indexOf(key);
  const j = i + dir;
  if (i < 0 || j < 0 || j >= list.length) return null;
  const next = [...list];
  [next[i], next[j]] = [next[j], next[i]];
  return next;
}
