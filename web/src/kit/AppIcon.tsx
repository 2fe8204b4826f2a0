import { useEffect, useState } from "react";
import { Bot, Box, Cpu, PlugZap, Server, SquareTerminal } from "lucide-react";
import { cachedIcon, loadIcon } from "./iconCache";

const TOOL_COLORS = new Map([["claude-code", "var(--ember)"], ["orphan", "var(--ember)"], ["dev-server", "var(--glacier)"], ["mcp-server", "var(--indigo)"]]);
const KIND_COLORS = new Map([["ai", "var(--ember)"], ["dev", "var(--glacier)"]]);

function glyphFor(tool: string | null | undefined, kind: string | null | undefined) {
  if (tool === "orphan") return PlugZap;
  if (kind === "ai") return Bot;
  if (kind === "dev") return Server;
  if (kind === "cli") return SquareTerminal;
  if (kind === "system") return Cpu;
  return Box;
}

export function AppIcon({
  path, kind, tool, name, size = 22,
}: { path?: string | null; kind?: string | null; tool?: string | null; name?: string | null; size?: number }) {
  const [src, setSrc] = useState<string | null>(() => (path ? (cachedIcon(path) ?? null) : null));
  useEffect(() => {
    let live = true;
    if (!path) { setSrc(null); return; }
    const known = cachedIcon(path);
    if (known !== undefined) { setSrc(known); return; }
    void loadIcon(path).then((v) => live && setSrc(v));
    return () => { live = false; };
  }, [path]);

  if (src) {
    return (
      <span className="app-icon" style={{ width: size, height: size }}>
        <img src={src} alt="" draggable={false} />
        {(kind === "ai" || kind === "dev") && (
          <span className="badge">{kind === "ai" ? <Bot size={9} /> : <Server size={9} />}</span>
        )}
      </span>
    );
  }
  const color = (tool && TOOL_COLORS.get(tool)) || (kind && KIND_COLORS.get(kind)) || "var(--ink-2)";
  // Array.from splits by code point, so a name starting with an emoji or accent stays whole.
  const letter = kind === "app" && name && name.trim() ? Array.from(name.trim())[0].toUpperCase() : null;
  const Glyph = glyphFor(tool, kind);
  return (
    <span className="app-icon" style={{ width: size, height: size }}>
      <span className="tile" style={{ color }}>
        {letter ? <span style={{ fontSize: size * 0.48 }}>{letter}</span> : <Glyph size={Math.round(size * 0.58)} />}
      </span>
    </span>
  );
}
