// A static server for the built page, with the same fallback as the program's asset table:
// the path, path + ".html", path + "/index.html", then index.html.
import { createServer } from "node:http";
import { readFile, stat } from "node:fs/promises";
import { extname, join, normalize } from "node:path";

const TYPES = { ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".css": "text/css", ".png": "image/png", ".woff2": "font/woff2", ".svg": "image/svg+xml" };

async function isFile(p) {
  try {
    return (await stat(p)).isFile();
  } catch {
    return false;
  }
}

export function serve(root, port = 0) {
  const server = createServer(async (req, res) => {
    const url = new URL(req.url, "http://x");
    const path = normalize(decodeURIComponent(url.pathname)).replace(/^(\.\.[/\\])+/, "");
    for (const cand of [path, `${path}.html`, `${path}/index.html`, "/index.html"]) {
      const file = join(root, cand);
      if (!file.startsWith(root) || !(await isFile(file))) continue;
      res.writeHead(200, { "Content-Type": TYPES[extname(file)] ?? "application/octet-stream", "Cache-Control": "no-store" });
      res.end(await readFile(file));
      return;
    }
    res.writeHead(500, { "Content-Type": "text/plain" });
    res.end("index.html is missing");
  });
  return new Promise((resolve) => server.listen(port, "127.0.0.1", () => resolve(server)));
}
