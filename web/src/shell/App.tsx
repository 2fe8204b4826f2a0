import { ActionsProvider } from "../actions/ActionsProvider";
import { caps } from "../bridge/internals";
import { AppDrawerProvider } from "../hogs/AppDrawer";
import { StoreProvider } from "../store/StoreProvider";
import { Popover } from "../pages/Popover";
import { WindowShell } from "./WindowShell";

export type Surface = "popover" | "window";

export function surfaceOf(search: string): Surface {
  return new URLSearchParams(search).get("surface") === "popover" ? "popover" : "window";
}

export function App({ surface }: { surface: Surface }) {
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
