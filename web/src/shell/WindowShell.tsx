// The main window: route, sidebar, shortcuts, title bar, native navigation and the page frame.
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { api } from "../bridge/api";
import { listenFor } from "../bridge/call";
import { caps } from "../bridge/internals";
import type { ChartRange } from "../charts/palette";
import { readStored, writeStored } from "../lib/safeStorage";
import { useStore } from "../store/StoreProvider";
import { screenInfo } from "../store/textSize";
import type { TextSize } from "../store/types";
import { AudioPage } from "../pages/audio/AudioPage";
import { AccessoriesPage } from "../pages/AccessoriesPage";
import { AgentsPage } from "../pages/AgentsPage";
import { PulsePage } from "../pages/PulsePage";
import type { PageProps } from "../pages/pageProps";
import { PreferencesPage } from "../pages/preferences/PreferencesPage";
import { GraphicsPage } from "../pages/GraphicsPage";
import { PowerPage } from "../pages/PowerPage";
import { ProcessorPage } from "../pages/ProcessorPage";
import { RamPage } from "../pages/RamPage";
import { StoragePage } from "../pages/StoragePage";
import { ThermalsPage } from "../pages/ThermalsPage";
import { TimelinePage } from "../pages/TimelinePage";
import { TrafficPage } from "../pages/TrafficPage";
import { ServersPage } from "../pages/ServersPage";
import { WelcomePage } from "../pages/WelcomePage";
import { keyAction, menuAction, type ShellAction } from "./keys";
import { routeLabel } from "./routes";
import { Sidebar } from "./Sidebar";
import { SkeletonPage } from "./SkeletonPage";
import { useTextSize } from "./useTextSize";
import { WhatsNew } from "./WhatsNew";

const COLLAPSED_KEY = "brevolin.sidebar.collapsed";

// The page the shell showed last in this tab: a shell drawn again (the program came back after
// it stopped) opens where the user was.
let lastRoute: string | null = null;

function initialRoute(): string {
  return lastRoute ?? new URLSearchParams(location.search).get("route") ?? "overview";
}

const MACHINE_PAGES = new Map<string, (p: PageProps) => ReactNode>([
  ["cpu", ProcessorPage], ["memory", RamPage], ["disk", StoragePage], ["network", TrafficPage], ["gpu", GraphicsPage], ["energy", PowerPage], ["thermals", ThermalsPage],
]);

function pageFor(route: string, p: PageProps): ReactNode {
  if (route === "overview") return <PulsePage {...p} />;
  const Machine = MACHINE_PAGES.get(route);
  if (Machine) return <Machine {...p} />;
  if (route === "history") return <TimelinePage />;
  if (route === "projects") return <ServersPage {...p} />;
  if (route === "accessories") return <AccessoriesPage {...p} />;
  if (route === "ai") return <AgentsPage />;
  if (route === "settings") return <PreferencesPage {...p} />;
  if (route === "audio") return <AudioPage />;
  return null;
}

export function WindowShell() {
  const { frame, machine, config, saveConfig } = useStore();
  const [route, setRouteState] = useState(initialRoute);
  const [range, setRange] = useState<ChartRange>("5m");
  const [collapsed, setCollapsed] = useState(() => readStored(COLLAPSED_KEY) === "1");
  const latest = useRef({ textSize: config?.textSize ?? "auto", hidden: config?.hiddenScreens ?? [] });
  latest.current = { textSize: config?.textSize ?? "auto", hidden: config?.hiddenScreens ?? [] };

  const go = useCallback((r: string) => setRouteState(r), []);

  const toggleSidebar = useCallback(() => {
    setCollapsed((c) => {
      writeStored(COLLAPSED_KEY, c ? "0" : "1");
      return !c;
    });
  }, []);

  const act = useCallback(
    (a: ShellAction | null) => {
      if (!a) return;
      if (a.type === "toggle-sidebar") toggleSidebar();
      else if (a.type === "go") go(a.route);
      else if (a.type === "text-size") {
        saveConfig({ textSize: a.size as TextSize });
        // A second shortcut may come before the page is drawn again: it steps from this one.
        latest.current = { ...latest.current, textSize: a.size };
      }
      else if (a.type === "whatsnew") saveConfig({ seenVersion: "" });
    },
    [go, saveConfig, toggleSidebar],
  );

  // Native routes: the one waiting at start, `navigate`, and the app menu.
  useEffect(() => {
    if (!caps.inShell) return;
    let live = true;
    const take = () => api.takeRoute().then((r) => live && typeof r === "string" && r && go(r), () => {});
    void take();
    const stopNav = listenFor<string>("navigate", (r) => {
      if (typeof r === "string") go(r);
      void api.takeRoute().catch(() => undefined);
    });
    const stopMenu = listenFor<string>("menu", (p) => act(menuAction(p, latest.current.textSize, screenInfo())));
    // The route also waits in the program until it is taken: one whose event came while the page
    // could not hear it (still loading, or busy) is taken when the window comes to the front.
    const onFront = () => {
      if (document.visibilityState !== "hidden") void take();
    };
    window.addEventListener("focus", onFront);
    document.addEventListener("visibilitychange", onFront);
    return () => {
      live = false;
      stopNav();
      stopMenu();
      window.removeEventListener("focus", onFront);
      document.removeEventListener("visibilitychange", onFront);
    };
  }, [act, go]);

  // First run: Welcome until onboarded.
  const onboarded = config?.onboarded;
  useEffect(() => {
    if (caps.inShell && onboarded === false) go("welcome");
  }, [onboarded, go]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.defaultPrevented) return;
      const a = keyAction(e, latest.current.textSize, latest.current.hidden, screenInfo());
      if (!a) return;
      e.preventDefault();
      act(a);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [act]);

  // Embedded in a parent frame outside the shell: routes come and go as messages.
  useEffect(() => {
    if (caps.inShell || !caps.framed) return;
    const onMessage = (e: MessageEvent) => {
      const d = e.data as { type?: unknown; route?: unknown } | null;
      if (d && d.type === "brevolin:go" && typeof d.route === "string") go(d.route);
    };
    window.addEventListener("message", onMessage);
    return () => window.removeEventListener("message", onMessage);
  }, [go]);
  useEffect(() => {
    lastRoute = route;
    if (!caps.inShell && caps.framed) window.parent.postMessage({ type: "brevolin:route", route }, "*");
  }, [route]);

  useTextSize(config?.textSize);

  if (route === "welcome") return <WelcomePage go={go} />;

  const props: PageProps = { go, range, setRange };
  const main = !frame && route !== "settings" ? <SkeletonPage title={routeLabel(route)} /> : pageFor(route, props);

  return (
    <div className={`window-shell${collapsed ? " collapsed" : ""}`}>
      <Sidebar route={route} go={go} collapsed={collapsed} onToggle={toggleSidebar} frame={frame} machine={machine} hidden={config?.hiddenScreens ?? []}
        units={{ temperatureUnit: config?.temperatureUnit ?? "c", networkUnit: config?.networkUnit ?? "bytes" }} />
      <main className="main">{main}</main>
      <WhatsNew config={config} save={saveConfig} go={go} />
    </div>
  );
}
