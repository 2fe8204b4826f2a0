import { expect, it } from "vitest";
import { pictureName } from "./pictures";

it.each([
  ["/Applications/Google Chrome.app", "google-chrome"],
  ["/Applications/Safari.app/", "safari"],
  ["/Applications/Ollama.app", "ollama-bw"],
  ["/usr/bin/node", "node"],
])("%s", (path, want) => expect(pictureName(path)).toBe(want));
