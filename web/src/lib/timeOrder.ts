// The program stamps its samples with the wall clock, which can be set back: a sample taken
// after a step back carries an earlier time than the ones before it. Lists are kept in the order
// the samples came (their figures were all measured); only what is drawn along a time axis needs
// the times to run one way.

// The points as a time axis can draw them: a point whose time goes back behind the ones before it
// drops those it went back past, so the line goes on from the newest samples instead of turning
// back. The same list when its times already run forward.
export function inTimeOrder<T extends { t: number }>(points: T[]): T[] {
  let ordered = true;
  for (let i = 1; i < points.length && ordered; i++) ordered = points[i].t >= points[i - 1].t;
  if (ordered) return points;
  const out: T[] = [];
  for (const p of points) {
    while (out.length && out[out.length - 1].t > p.t) out.pop();
    out.push(p);
  }
  return out;
}
