import { COMPUTER } from "../lib/words";
import { PageFrame } from "./PageFrame";

export function SkeletonPage({ title }: { title: string }) {
  return (
    <PageFrame title={title} subtitle={`Reading this ${COMPUTER}…`} busy>
      <div className="skeleton">
        <div className="shimmer" style={{ height: 132 }} />
        <div className="skeleton-row">
          {[0, 90, 180, 270].map((d) => (
            <div key={d} className="shimmer" style={{ height: 118, animationDelay: `${d}ms` }} />
          ))}
        </div>
        <div className="shimmer" style={{ height: 280 }} />
      </div>
    </PageFrame>
  );
}
