// Keeps the main window's zoom in line with the text-size setting, the screen and the window.
import { useEffect, useRef } from "react";
import { caps } from "../bridge/internals";
import { onScaleChanged, scaleFactor, setCssZoom, setWebviewZoom } from "../bridge/windowHandle";
import { applyZoom, autoPercent, capZoomToWidth, setScreenInfo } from "../store/textSize";

let shellScale = 1;

const zoomHost = {
  inShell: caps.inShell,
  framed: caps.framed,
  innerWidth: () => window.innerWidth,
  // The web host has no web-view zoom of its own: the page zooms itself with CSS.
  setWebviewZoom: (f: number) => (caps.webviewZoom ? setWebviewZoom(f) : setCssZoom(f)),
  setCssZoom,
};

export function refreshScreenInfo(): boolean {
  const scale = caps.shellScale ? shellScale : window.devicePixelRatio || 1;
  return setScreenInfo({ width: window.screen?.width ?? window.innerWidth, scale });
}

export function useTextSize(textSize: string | undefined): void {
  const applied = useRef<number | null>(null);
  const sizeRef = useRef(textSize);

  useEffect(() => {
    if (sizeRef.current !== textSize) applied.current = null;
    sizeRef.current = textSize;
  }, [textSize]);

  useEffect(() => {
    if (textSize === undefined) return;
    const apply = () => {
      refreshScreenInfo();
      const pct = capZoomToWidth(autoPercent(sizeRef.current ?? "auto"), window.innerWidth, caps.webviewZoom);
      if (applied.current === pct) return;
      applied.current = pct;
      applyZoom(pct, zoomHost);
    };
    apply();
    window.addEventListener("resize", apply);
    window.addEventListener("focus", apply);
    let live = true;
    if (caps.shellScale) {
      void scaleFactor().then((s) => {
        if (!live) return;
        shellScale = s;
        apply();
      });
    }
    const stopScale = onScaleChanged(() => {
      if (caps.shellScale) {
        void scaleFactor().then((s) => {
          shellScale = s;
          if (live) apply();
        });
      } else apply();
    });
    return () => {
      live = false;
      window.removeEventListener("resize", apply);
      window.removeEventListener("focus", apply);
      stopScale();
    };
  }, [textSize]);
}

export { zoomHost };
