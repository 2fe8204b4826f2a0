import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "@fontsource-variable/geist-mono";
import "@fontsource-variable/geist";
import "./kit/tokens.css";
import "./kit/base.css";
import "./kit/kit.css";
import "./charts/charts.css";
import "./actions/actions.css";
import "./shell/shell.css";
import { startAccess } from "./bridge/access";
import { addressKey, caps } from "./bridge/internals";
import { keyAccepted, setEventSurface } from "./bridge/http";
import { applyZoom, storedZoom } from "./store/textSize";
import { App, surfaceOf } from "./shell/App";
import { zoomHost } from "./shell/useTextSize";

const surface = surfaceOf(location.search);
setEventSurface(surface);
if (caps.transport === "http") startAccess(addressKey, keyAccepted);
if (caps.transparentBody) document.documentElement.setAttribute("data-surface", surface);

// The window opens at its last text size, before anything is drawn; the popover never zooms.
if (surface === "window") {
  const z = storedZoom();
  if (z !== null) applyZoom(z, zoomHost);
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App surface={surface} />
  </StrictMode>,
);
