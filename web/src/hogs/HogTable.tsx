// The table of the groups that use a resource most: filter, sort, share bar, trend, row menu,
// expansion into processes, and the app drawer on a click.
import { useCallback, useMemo, useState, type CSSProperties } from "react";
import { ChevronRight, Ellipsis, Search } from "lucide-react";
import { AppIcon } from "../kit/AppIcon";
import { TrendLine } from "../charts/TrendLine";
import {
  COLUMN_WIDTH, filterPlaceholder, barPercent, filterGroups, fitColumns, isTopHog, menuItems, nextSort, shareOf, shareTop, sortGroups, TREND_WIDTH,
  type Column, type Sort,
} from "../lib/hogRows";
import { useWidth } from "../charts/hooks";
import { useStore } from "../store/StoreProvider";
import type { Group } from "../store/types";
import { useDrawer } from "./AppDrawer";
import { ProcessRows } from "./ProcessRows";
import { RowMenu } from "./RowMenu";
import "./hogs.css";

export interface HogTableProps { groups: Group[]; columns: Column[]; trend?: "cpu" | "mem"; footer?: string }

export function gridColumns(columns: Column[], trend: boolean): CSSProperties {
  const widths = columns.map((c) => `${c.width ?? COLUMN_WIDTH}px`).join(" ");
  return { gridTemplateColumns: `minmax(0, 1fr) ${widths} ${trend ? TREND_WIDTH : 0}px 36px` };
}

export function HogTable({ groups, columns: given, trend: trendAsked, footer }: HogTableProps) {
  const { spark } = useStore();
  const [measure, width] = useWidth<HTMLDivElement>();
  const drawer = useDrawer();
  const [sort, setSort] = useState<Sort>({ key: given[0].key, desc: true });
  const [filter, setFilter] = useState("");
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(new Set());
  const [menuFor, setMenuFor] = useState<string | null>(null);
  const closeMenu = useCallback(() => setMenuFor(null), []);

  // A narrow table (a small window, large text) keeps the names readable.
  const fitted = useMemo(() => fitColumns(width, given, !!trendAsked, sort.key), [width, given, trendAsked, sort.key]);
  const columns = fitted.columns;
  const trend = fitted.trend ? trendAsked : undefined;
  const first = columns[0];
  const top = useMemo(() => shareTop(groups, first), [groups, first]);
  const rows = useMemo(
    () => sortGroups(filterGroups(groups, filter), columns.find((c) => c.key === sort.key), sort.desc),
    [groups, filter, columns, sort],
  );
  const grid = gridColumns(columns, !!trend);

  const toggle = (id: string) =>
    setExpanded((s) => {
      const next = new Set(s);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });

  return (
    <div className="card hog-table" ref={measure}>
      <label className="hog-filter">
        <Search size={14} aria-hidden />
        <input
          type="text"
          value={filter}
          spellCheck={false}
          autoComplete="off"
          placeholder={filterPlaceholder(groups.length)}
          onChange={(e) => setFilter(e.target.value)}
        />
      </label>
      <div className="hog-row hog-head" style={grid} role="row">
        <span className="mark">Name</span>
        {columns.map((c) => (
          <button
            key={c.key}
            type="button"
            className={`mark hog-sort${sort.key === c.key ? " active" : ""}`}
            onClick={() => setSort((s) => nextSort(s, c.key))}
          >
            {c.label}
            {sort.key === c.key && <span className="arrow">{sort.desc ? "▼" : "▲"}</span>}
          </button>
        ))}
        <span className="mark hog-trend-head">{trend ? "3 min" : ""}</span>
        <span />
      </div>
      {rows.length === 0 && <div className="hog-none">No app matches “{filter}”.</div>}
      {rows.map((g) => {
        const share = shareOf(g, first, top);
        const topHog = isTopHog(g, first, top);
        const open = expanded.has(g.id);
        const ring = trend ? spark(g.id) : undefined;
        const values = trend === "cpu" ? ring?.cpu : trend === "mem" ? ring?.mem : undefined;
        return (
          <div key={g.id} className="hog-group" data-group={g.id}>
            <div
              className={`hog-row hog-body${topHog ? " top" : ""}${menuFor === g.id ? " menu-open" : ""}`}
              style={grid}
              role="row"
              onClick={() => drawer.open(g.id)}
              onContextMenu={(e) => {
                e.preventDefault();
                setMenuFor(g.id);
              }}
            >
              <span className="hog-name">
                <button
                  type="button"
                  className={`hog-expand${open ? " open" : ""}`}
                  aria-label={open ? "Collapse" : "Expand"}
                  style={g.processCount < 2 ? { visibility: "hidden" } : undefined}
                  tabIndex={g.processCount < 2 ? -1 : undefined}
                  onClick={(e) => {
                    e.stopPropagation();
                    toggle(g.id);
                  }}
                >
                  <ChevronRight size={14} />
                </button>
                <AppIcon path={g.iconPath} kind={g.kind} tool={g.tool} name={g.name} size={22} />
                <span className="hog-title">
                  <span className="ellipsis" title={g.name}>{g.name}</span>
                  {g.subtitle && <span className="hog-subtitle ellipsis">{g.subtitle}</span>}
                </span>
              </span>
              {columns.map((c, i) => (
                <span key={c.key} className={`hog-cell num${i === 0 ? " first" : ""}`}>
                  {c.render(g)}
                  {i === 0 && c.color === "bar" && (
                    <span className="hog-track">
                      <span className="hog-bar" style={{ width: `${barPercent(share)}%` }} />
                    </span>
                  )}
                </span>
              ))}
              <span className="hog-trend">{values && values.length > 2 && <TrendLine values={values} />}</span>
              <span className="hog-action">
                {g.kind !== "system" && (
                  <button
                    type="button"
                    className="hog-more"
                    aria-label={`Actions for ${g.name}`}
                    onClick={(e) => {
                      e.stopPropagation();
                      setMenuFor((m) => (m === g.id ? null : g.id));
                    }}
                  >
                    <Ellipsis size={16} />
                  </button>
                )}
                {menuFor === g.id && <RowMenu items={menuItems(g)} onClose={closeMenu} />}
              </span>
            </div>
            {open && <ProcessRows group={g} columns={columns} grid={grid} />}
          </div>
        );
      })}
      {footer && <div className="hog-footer">{footer}</div>}
    </div>
  );
}
