import type { ChartRange } from "../charts/palette";

// What the window shell hands every page.
export interface PageProps { go: (route: string) => void; range: ChartRange; setRange: (r: ChartRange) => void }
