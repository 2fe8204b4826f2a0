// The clock the page times its own intervals on. It only runs forward: a wall clock set back (by
// hand, or by the time service correcting a clock kept in local time) would hold every pause
// measured on it until the clock caught up again.
export function pageNow(): number {
  return performance.now();
}
