// The demo's app pictures, each behind its own tiny module so none is fetched unless shown.
const modules = import.meta.glob<string>("./mock-icons/*.png", { query: "?url", import: "default" });

const byName = new Map<string, () => Promise<string>>(
  Object.entries(modules).map(([file, load]) => [file.slice("./mock-icons/".length, -".png".length), load]),
);

export function pictureName(path: string): string {
  const last = path.replace(/\/+$/, "").split("/").pop() ?? "";
  const name = last.replace(/\.app$/i, "").toLowerCase().replace(/ /g, "-");
  return name === "ollama" ? "ollama-bw" : name;
}

export async function demoPicture(path: unknown): Promise<string | null> {
  if (typeof path !== "string") return null;
  const load = byName.get(pictureName(path));
  return load ? load() : null;
}
