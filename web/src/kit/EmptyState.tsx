import type { ReactNode } from "react";

export function EmptyState({ icon, title, body }: { icon?: ReactNode; title: string; body?: ReactNode }) {
  return (
    <div className="empty-state">
      {icon && <div className="icon">{icon}</div>}
      <div className="title">{title}</div>
      {body && <div className="body">{body}</div>}
    </div>
  );
}
