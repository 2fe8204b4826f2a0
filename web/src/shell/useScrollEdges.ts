// Whether a scrolled box has more content above or below, so the edge can say so.
import { useEffect, useState, type RefObject } from "react";

export interface Edges { above: boolean; below: boolean }

export function scrollEdges(top: number, client: number, height: number): Edges {
  return { above: top > 1, below: top + client < height - 1 };
}

export function useScrollEdges(ref: RefObject<HTMLElement | null>, key: string): Edges {
  const [edges, setEdges] = useState<Edges>({ above: false, below: false });
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    const update = () => {
      const next = scrollEdges(el.scrollTop, el.clientHeight, el.scrollHeight);
      setEdges((e) => (e.above === next.above && e.below === next.below ? e : next));
    };
    update();
    el.addEventListener("scroll", update, { passive: true });
    const ro = typeof ResizeObserver !== "undefined" ? new ResizeObserver(update) : null;
    ro?.observe(el);
    if (el.firstElementChild) ro?.observe(el.firstElementChild);
    window.addEventListener("resize", update);
    return () => {
      el.removeEventListener("scroll", update);
      ro?.disconnect();
      window.removeEventListener("resize", update);
    };
  }, [ref, key]);
  return edges;
}
