// In a browser tab, "Automatic" is the browser's own light or dark preference: the tab may be on
// another screen, or the browser set apart from the desktop the program reads for its windows.
export type Theme = "dark" | "light";

const QUERY = "(prefers-color-scheme: light)";

export function followBrowserTheme(apply: (t: Theme) => void): () => void {
  if (typeof matchMedia === "undefined") return () => {};
  const list = matchMedia(QUERY);
  const read = () => apply(list.matches ? "light" : "dark");
  read();
  list.addEventListener("change", read);
  return () => list.removeEventListener("change", read);
}
