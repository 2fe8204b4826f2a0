// Draws the demo backend's stand-in app pictures: 96 x 96 PNG tiles of our own, a coloured
// rounded square with a simple mark. Run once; the PNGs are committed.
import { writeFileSync } from "node:fs";
import { deflateSync } from "node:zlib";

const SIZE = 96;
const ICONS = {
  claude: ["#d97757", "#f6e7df", "burst"],
  cursor: ["#1d1d22", "#e8e8ee", "tri"],
  figma: ["#2c2c2c", "#a259ff", "dots"],
  finder: ["#1e88e5", "#e3f2fd", "face"],
  "google-chrome": ["#f1f3f4", "#1a73e8", "ring"],
  gotomeeting: ["#ff7a00", "#fff3e6", "ring"],
  music: ["#fa2d48", "#fff0f2", "note"],
  "ollama-bw": ["#f5f5f5", "#111111", "dot"],
  onedrive: ["#0a64c8", "#e6f0ff", "cloud"],
  preview: ["#5b8def", "#eef3ff", "bars"],
  safari: ["#1c8ef9", "#ffffff", "compass"],
  terminal: ["#202124", "#7fd88f", "prompt"],
  brevolin: ["#0a0a0c", "#ee5a24", "grid"],
  whatsapp: ["#25d366", "#ffffff", "ring"],
};

const hex = (h) => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16));
const clamp = (v) => Math.max(0, Math.min(1, v));

function roundedRect(x, y, r) {
  const q = Math.max(Math.abs(x - 48) - (40 - r), 0) ** 2 + Math.max(Math.abs(y - 48) - (40 - r), 0) ** 2;
  return clamp(r - Math.sqrt(q) + 0.5);
}

const disc = (x, y, cx, cy, r) => clamp(r - Math.hypot(x - cx, y - cy) + 0.5);
const ring = (x, y, cx, cy, r, w) => clamp(w / 2 - Math.abs(Math.hypot(x - cx, y - cy) - r) + 0.5);
const box = (x, y, x0, y0, x1, y1) => clamp(Math.min(x - x0, x1 - x, y - y0, y1 - y) + 0.5);

function mark(kind, x, y) {
  switch (kind) {
    case "burst": {
      const a = Math.atan2(y - 48, x - 48);
      const r = Math.hypot(x - 48, y - 48);
      return r < 26 && Math.abs(Math.sin(a * 6)) > 0.7 ? clamp(26 - r) : disc(x, y, 48, 48, 6);
    }
    case "tri": return clamp(Math.min(y - 26, 70 - y, 48 + (y - 26) * 0.55 - Math.abs(x - 48) - 22) + 0.5);
    case "dots": return Math.max(disc(x, y, 40, 32, 8), disc(x, y, 56, 32, 8), disc(x, y, 40, 48, 8), disc(x, y, 56, 48, 8), disc(x, y, 40, 64, 8));
    case "face": return Math.max(box(x, y, 46, 24, 50, 72), disc(x, y, 36, 40, 3), disc(x, y, 60, 40, 3));
    case "ring": return ring(x, y, 48, 48, 20, 9);
    case "note": return Math.max(disc(x, y, 40, 62, 9), box(x, y, 45, 26, 50, 62), box(x, y, 45, 26, 62, 32));
    case "dot": return Math.max(disc(x, y, 48, 44, 16), box(x, y, 36, 52, 60, 70));
    case "cloud": return Math.max(disc(x, y, 38, 54, 12), disc(x, y, 54, 46, 16), box(x, y, 30, 54, 68, 66));
    case "bars": return Math.max(box(x, y, 28, 52, 38, 70), box(x, y, 43, 40, 53, 70), box(x, y, 58, 28, 68, 70));
    case "compass": return Math.max(ring(x, y, 48, 48, 24, 4), clamp(6 - Math.abs((x - 48) + (y - 48)) * 0.7 - Math.abs((x - 48) - (y - 48)) * 0.25));
    case "prompt": return Math.max(clamp(4 - Math.abs(Math.abs(y - 44) - (x - 28) * 0.8)) * (x > 28 && x < 44 ? 1 : 0), box(x, y, 48, 58, 68, 63));
    case "grid": {
      let v = 0;
      for (const gy of [30, 46, 62]) for (const gx of [30, 46, 62]) if (!(gx === 62 && gy === 62)) v = Math.max(v, disc(x, y, gx, gy, 5));
      return Math.max(v, disc(x, y, 70, 70, 7));
    }
  }
  return 0;
}

function png(rgba) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type), data]);
    const c = Buffer.alloc(4);
    c.writeUInt32BE(crc(body));
    return Buffer.concat([len, body, c]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(SIZE, 0);
  ihdr.writeUInt32BE(SIZE, 4);
  ihdr.set([8, 6, 0, 0, 0], 8);
  const raw = Buffer.alloc((SIZE * 4 + 1) * SIZE);
  for (let y = 0; y < SIZE; y++) rgba.copy(raw, y * (SIZE * 4 + 1) + 1, y * SIZE * 4, (y + 1) * SIZE * 4);
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk("IHDR", ihdr), chunk("IDAT", deflateSync(raw, { level: 9 })), chunk("IEND", Buffer.alloc(0))]);
}

for (const [name, [bg, fg, kind]] of Object.entries(ICONS)) {
  const [br, bgc, bb] = hex(bg);
  const [fr, fgc, fb] = hex(fg);
  const rgba = Buffer.alloc(SIZE * SIZE * 4);
  for (let y = 0; y < SIZE; y++) {
    for (let x = 0; x < SIZE; x++) {
      const a = roundedRect(x + 0.5, y + 0.5, 18);
      const m = mark(kind, x + 0.5, y + 0.5);
      const i = (y * SIZE + x) * 4;
      rgba[i] = Math.round(br + (fr - br) * m);
      rgba[i + 1] = Math.round(bgc + (fgc - bgc) * m);
      rgba[i + 2] = Math.round(bb + (fb - bb) * m);
      rgba[i + 3] = Math.round(255 * a);
    }
  }
  writeFileSync(new URL(`../src/bridge/demo/mock-icons/${name}.png`, import.meta.url), png(rgba));
}
