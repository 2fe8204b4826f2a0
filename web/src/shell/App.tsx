import { useSyncExternalStore } from "react";
import { ActionsProvider } from "../actions/ActionsProvider";
import { accessState, subscribeAccess } from "../bridge/access";
import { caps } from "../bridge/internals";
import { AppDrawerProvider } from "../hogs/AppDrawer";
import { StoreProvider } from "../store/StoreProvider";
import { Popover } from "../pages/Popover";
import { NoKeyScreen } from "./NoKeyScreen";
import { WindowShell } from "./WindowShell";

export type Surface = "popover" | "window";

export function surfaceOf(search: string): Surface {
  return new URLSearchParams(search).get("surface") === "popover" ? "popover" : "window";
}

export function App({ surface }: { surface: Surface }) {
  const access = useSyncExternalStore(subscribeAccess, accessState, accessState);
  // Without a key the web host accepts, nothing below may run: the store would only ask again.
  if (caps.transport === "http" && access !== "ready") return <NoKeyScreen access={access} />;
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
