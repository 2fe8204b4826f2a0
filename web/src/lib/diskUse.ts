// How full the disk is, as df says it: the program's total is what a user can have (the space
// kept for the administrator is left out), and the share is rounded up, so "22% used" here is
// df's 22%.
const fin = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);

export interface DiskUse { used: number; share: number; percent: string }

export function diskUse(d: { total?: number; free?: number } | null | undefined): DiskUse {
  const total = fin(d?.total);
  const free = Math.min(total, Math.max(0, fin(d?.free)));
  const used = total - free;
  // A total of 0 (an unread disk) is no share at all, not NaN.
  const share = total > 0 ? used / total : 0;
  return { used, share, percent: `${total > 0 ? Math.ceil((used * 100) / total - 1e-9) : 0}%` };
}
