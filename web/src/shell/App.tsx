import { useSyncExternalStore } from "react";
import { ActionsProvider } from "../actions/ActionsProvider";
import { accessState, subscribeAccess } from "../bridge/access";
import { caps } from "../bridge/internals";
import { linkState, subscribeLink } from "../bridge/link";
import { AppDrawerProvider } from "../hogs/AppDrawer";
import { StoreProvider } from "../store/StoreProvider";
import { Popover } from "../pages/Popover";
import { NoKeyScreen } from "./NoKeyScreen";
import { StoppedScreen } from "./StoppedScreen";
import { WindowShell } from "./WindowShell";

export type Surface = "popover" | "window";

export function surfaceOf(search: string): Surface {
  return new URLSearchParams(search).get("surface") === "popover" ? "popover" : "window";
}

export function App({ surface }: { surface: Surface }) {
  const access = useSyncExternalStore(subscribeAccess, accessState, accessState);
  const link = useSyncExternalStore(subscribeLink, linkState, linkState);
  // Without a key the web host accepts, nothing below may run: the store would only ask again.
  if (caps.transport === "http" && access !== "ready") return <NoKeyScreen access={access} />;
  // Nor while the program is not running: the figures would be old, the reports empty. When it
  // is back, the interface starts afresh.
  if (caps.transport === "http" && link === "down") return <StoppedScreen />;
  if (surface === "popover") {
    // A browser tab (demo or web host) draws the popover at its real size; the desktop window
    // and a parent frame already give it one.
    const framedDemo = caps.transport !== "webkit" && !caps.framed;
    const body = (
      <ActionsProvider compact>
        <Popover />
      </ActionsProvider>
    );
    return (
      <StoreProvider>
        {framedDemo ? (
          <div className="popover-stage">
            <div className="popover-frame">{body}</div>
          </div>
        ) : (
          body
        )}
      </StoreProvider>
    );
  }
  return (
    <StoreProvider>
      <ActionsProvider>
        <AppDrawerProvider>
          <WindowShell />
        </AppDrawerProvider>
      </ActionsProvider>
    </StoreProvider>
  );
}
