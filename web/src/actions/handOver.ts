// Links and files handed over to the desktop. A page in a browser tab opens web and e-mail links
// itself, in the browser the user is in; the desktop window asks the program, which waits for the
// opener's answer. A hand-over that failed says so in a notice instead of passing silently.
import { useCallback } from "react";
import { api } from "../bridge/api";
import { caps, type Transport } from "../bridge/internals";
import { useActions } from "./ActionsProvider";
import { failureToast } from "./outcome";

// The program opens no other kind of link either.
const OPENABLE = /^(https:\/\/|mailto:)/;

export function browserOpensLink(url: string, transport: Transport): boolean {
  return transport !== "webkit" && OPENABLE.test(url);
}

// Called within the click, so the browser lets the new tab open. An e-mail link goes to the
// browser's mail handler and leaves the page where it is.
export function openInBrowser(url: string, doc: Document = document): void {
  const a = doc.createElement("a");
  a.href = url;
  if (url.startsWith("https://")) {
    a.target = "_blank";
    a.rel = "noopener noreferrer";
  }
  a.click();
}

export interface HandOver {
  openLink: (url: string) => void;
  reveal: (path: string) => void;
}

export function useHandOver(): HandOver {
  const { toast } = useActions();
  const failed = useCallback((err: unknown) => toast(failureToast(err)), [toast]);
  const openLink = useCallback(
    (url: string) => {
      if (browserOpensLink(url, caps.transport)) openInBrowser(url);
      else api.openLink(url).catch(failed);
    },
    [failed],
  );
  const reveal = useCallback((path: string) => void api.reveal(path).catch(failed), [failed]);
  return { openLink, reveal };
}
