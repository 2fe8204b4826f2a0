// The card every Pulse tile is drawn in, and the pieces tiles share.
import type { ReactNode } from "react";
import { ChevronRight, type LucideIcon } from "lucide-react";
import { AnimatedNumber } from "../../kit/AnimatedNumber";
import { AppIcon } from "../../kit/AppIcon";
import { Tag } from "../../kit/Status";
import type { Flag, Note } from "../../lib/pulseFigures";
import type { Group } from "../../store/types";

export function PulseTile({
  id, icon: Icon, title, flag, onOpen, children,
}: { id: string; icon: LucideIcon; title: string; flag?: Flag | null; onOpen?: () => void; children?: ReactNode }) {
  return (
    <section className="pulse-tile" data-tile={id}>
      <button type="button" className="pt-head" disabled={!onOpen} onClick={onOpen}>
        <Icon size={15} className="pt-icon" />
        <span className="pt-title">{title}</span>
        {flag && <Tag tone={flag.tone}>{flag.word}</Tag>}
        {onOpen && <ChevronRight size={15} className="pt-chevron" />}
      </button>
      <div className="pt-body">{children}</div>
    </section>
  );
}

export function Headline({ value, unit, accent }: { value: string; unit: string; accent?: boolean }) {
  return (
    <div className={`pt-figure${accent ? " accent" : ""}`}>
      <b className="num"><AnimatedNumber value={value} unit={unit} /></b>
      <span className="unit num">{unit}</span>
    </div>
  );
}

export function NoteText({ note }: { note: Note | string }) {
  const parts = typeof note === "string" ? [{ text: note }] : note;
  return (
    <p className="pt-note">
      {parts.map((p, i) => (p.bold ? <b key={i}>{p.text}</b> : <span key={i}>{p.text}</span>))}
    </p>
  );
}

export function UsingMostChip({ group, value, onOpen }: { group: Group; value: string; onOpen: (id: string) => void }) {
  return (
    <button type="button" className="pt-chip" onClick={() => onOpen(group.id)}>
      <span className="text">
        <span className="mark">Using the most</span>
        <span className="line">
          <span className="name ellipsis">{group.name}</span>
          <span className="num muted">{value}</span>
        </span>
      </span>
      <AppIcon path={group.iconPath} kind={group.kind} tool={group.tool} name={group.name} size={22} />
    </button>
  );
}
