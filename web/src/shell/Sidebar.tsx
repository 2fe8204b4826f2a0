import { useEffect, useRef } from "react";
import { PanelLeftClose, PanelLeftOpen, Settings, ShieldCheck } from "lucide-react";
import { formatBytes } from "../format/format";
import { shortcut } from "../lib/words";
import type { Frame, MachineInfo } from "../store/types";
import { DotGridMark, Wordmark } from "./BrandMark";
import { visibleGroups, type RouteItem, type SidebarUnits } from "./routes";
import { onTitleBarMouseDown } from "./titleBar";
import { useScrollEdges } from "./useScrollEdges";

interface Props {
  route: string;
  go: (route: string) => void;
  collapsed: boolean;
  onToggle: () => void;
  frame: Frame | null;
  machine: MachineInfo | null;
  hidden: readonly string[];
  units: SidebarUnits;
}

function Item({ item, active, collapsed, frame, units, go }: {
  item: RouteItem; active: boolean; collapsed: boolean; frame: Frame | null; units: SidebarUnits; go: (r: string) => void;
}) {
  const value = frame && item.value ? item.value(frame, units) : null;
  const badge = frame && item.badge ? item.badge(frame) : 0;
  const Icon = item.icon;
  const tip = collapsed ? (value ? `${item.label} · ${value}` : item.label) : undefined;
  return (
    <button
      type="button"
      className={`nav-item${active ? " active" : ""}`}
      aria-current={active ? "page" : undefined}
      data-route={item.route}
      title={tip}
      aria-label={collapsed ? item.label : undefined}
      onClick={() => go(item.route)}
    >
      <span className="icon">
        <Icon size={16} strokeWidth={active ? 2.25 : 1.75} />
        {collapsed && badge > 0 && <i className="dot" />}
      </span>
      {!collapsed && (
        <>
          <span className="label ellipsis">{item.label}</span>
          {badge > 0 ? <span className="badge num">{badge}</span> : value ? <span className="value num">{value}</span> : null}
        </>
      )}
    </button>
  );
}

export function Sidebar({ route, go, collapsed, onToggle, frame, machine, hidden, units }: Props) {
  const groups = visibleGroups(hidden);
  const word = collapsed ? "Show" : "Hide";
  const toggle = (
    <button type="button" className="collapse no-drag" aria-label={`${word} sidebar`} title={`${word} sidebar  ${shortcut("S")}`} onClick={onToggle}>
      {collapsed ? <PanelLeftOpen size={16} /> : <PanelLeftClose size={16} />}
    </button>
  );
  const machineLine = machine ? [machine.name, machine.chip, formatBytes(machine.memory, 0)].join(" · ") : "";
  const nav = useRef<HTMLElement>(null);
  const edges = useScrollEdges(nav, `${groups.length}:${collapsed}`);
  // A route reached by a shortcut or a page's link is brought into view in a scrolled list.
  useEffect(() => {
    nav.current?.querySelector<HTMLElement>(".nav-item.active")?.scrollIntoView?.({ block: "nearest" });
  }, [route, collapsed]);
  return (
    <aside className={`sidebar${collapsed ? " collapsed" : ""}`}>
      {collapsed ? (
        <>
          <div className="titlebar-strip" onMouseDown={onTitleBarMouseDown} />
          <div className="collapsed-toggle">{toggle}</div>
        </>
      ) : (
        // Linux windows bring their own title bar, so the top strip needs no room for window
        // buttons and carries the wordmark beside the collapse button.
        <div className="titlebar-strip with-wordmark" onMouseDown={onTitleBarMouseDown}>
          <Wordmark />
          {toggle}
        </div>
      )}
      <nav ref={nav} className={`nav${edges.above ? " more-above" : ""}${edges.below ? " more-below" : ""}`}>
        {groups.map((g, gi) => (
          <div key={g.title ?? "top"} className="nav-group">
            {gi > 0 && (collapsed ? <hr /> : <div className="gap" />)}
            {g.title && !collapsed && <div className="mark group-title">{g.title}</div>}
            {g.items.map((item) => (
              <Item key={item.route} item={item} active={item.route === route} collapsed={collapsed} frame={frame} units={units} go={go} />
            ))}
          </div>
        ))}
      </nav>
      <div className="sidebar-bottom">
        <button
          type="button"
          className={`nav-item${route === "settings" ? " active" : ""}`}
          aria-current={route === "settings" ? "page" : undefined}
          data-route="settings"
          title={collapsed ? "Preferences" : undefined}
          aria-label={collapsed ? "Preferences" : undefined}
          onClick={() => go("settings")}
        >
          <span className="icon"><Settings size={16} strokeWidth={route === "settings" ? 2.25 : 1.75} /></span>
          {!collapsed && <span className="label">Preferences</span>}
        </button>
        {collapsed ? (
          <div className="brand-tile" title="Brevolin"><DotGridMark size={18} /></div>
        ) : (
          machine && (
            <div className="machine">
              {/* A long processor name is cut at the sidebar's edge; the whole line is a hover away. */}
              <div className="ellipsis" title={machineLine}>{machineLine}</div>
              <div className="local"><ShieldCheck size={12} /> Local by design</div>
            </div>
          )
        )}
      </div>
    </aside>
  );
}
