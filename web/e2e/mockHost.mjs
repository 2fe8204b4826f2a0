// A stand-in for the program's web host inside the browser: answers /api/invoke/* from a table
// and hands out queued Server-Sent Events, so the page's own transport runs end to end.

export function sampleFrame(t, extra = {}) {
  const GB = 1024 ** 3;
  return {
    t,
    system: {
      cpu: { total: 12.5, user: 8, system: 4.5, perCore: [10, 20, 5, 15], load: [1, 1, 1] },
      memory: { total: 16 * GB, used: 7.5 * GB, app: 4 * GB, wired: 2 * GB, compressed: 1.5 * GB, cached: 2 * GB, free: 8 * GB, swapUsed: 0, pressure: "normal", pressurePct: 20 },
      disk: { total: 500 * GB, free: 200 * GB, readBps: 1000, writeBps: 2000 },
      network: { inBps: 12345, outBps: 1000, inTotal: 1, outTotal: 1 },
      gpu: null, power: null, thermal: "nominal", uptimeSecs: 100, appsWatts: 0, processCount: 300, approximateCount: 0,
      sensors: { cpu: 51.4, hottest: null, fans: [], sensorCount: 3 },
    },
    groups: [{ id: "app:firefox", kind: "app", name: "Firefox", subtitle: null, iconPath: null, tool: null, projectPath: null, cpu: 30, memory: 2 * GB, energyW: 1, diskReadBps: 0, diskWriteBps: 0, netInBps: 0, netOutBps: 0, processCount: 9, ports: [{ port: 3000, connections: 0 }], approximate: false, ageSecs: 10, canQuit: true }],
    sessions: [],
    orphans: [],
    insights: [{ id: "i1", kind: "cpu-hog", severity: "warning", title: "<b>Firefox</b> is busy", detail: "<img src=x onerror=alert(1)>", advice: "", groupId: "app:firefox", iconPath: null, action: { kind: "quit-group", label: "Quit", target: "app:firefox", predictedBytes: 2 * GB }, evidence: [], firstSeen: t }],
    verdict: { level: "watch", headline: "<b>Firefox</b> is busy", detail: "", reclaimableBytes: 0, reclaimableCount: 0 },
    warnings: [],
    intervalSecs: 2,
    sampleSecs: 2,
    ...extra,
  };
}

export const baseConfig = {
  launchAtLogin: false, notifications: true, menuBar: ["cpu", "memory"], menuBarSeparate: false, menuBarStyle: "both", fastSecs: 2,
  idleSecs: 5, cpuScale: "mac", networkUnit: "bytes", temperatureUnit: "c", theme: "system", textSize: "auto", hiddenScreens: [],
  pulseTiles: [], cpuHogPercent: 80, cpuHogMinutes: 10, memoryGrowthGb: 1, diskBurstGb: 5, networkBurstGb: 2, idleDevHours: 2,
  staleHours: 4, abandonedHours: 24, onboarded: true, seenVersion: "1.1.0", snoozed: {},
};

// `page` may also be a browser context: then every tab of it talks to the same host. The host
// accepts `host.token`, which a test may change as a restarted program would.
export async function installMockHost(page, token, handlers) {
  const host = { token, calls: [], badRequests: [], events: [], streams: [], refusedStreams: 0, wake: null };
  await page.addInitScript(() => {
    window.__BREVOLIN_INTERNALS__ = { transport: "http" };
  });
  await page.route("**/api/invoke/*", async (route) => {
    const req = route.request();
    const name = decodeURIComponent(new URL(req.url()).pathname.split("/").pop());
    const headers = req.headers();
    if (headers["x-brevolin-token"] !== host.token || headers["content-type"] !== "application/json" || req.method() !== "POST") {
      host.badRequests.push(name);
      return route.fulfill({ status: 401, body: "" });
    }
    const args = JSON.parse(req.postData() || "null");
    host.calls.push({ name, args });
    const h = handlers[name];
    let env;
    try {
      env = { ok: true, value: h ? await h(args) : null };
    } catch (e) {
      env = { ok: false, error: e.message };
    }
    return route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify(env) });
  });
  await page.route("**/api/events*", async (route) => {
    const req = route.request();
    if (req.headers()["x-brevolin-token"] !== host.token) {
      host.refusedStreams++;
      return route.fulfill({ status: 401, body: "" });
    }
    host.streams.push({ url: req.url(), token: req.headers()["x-brevolin-token"] });
    if (!host.events.length) await new Promise((r) => { host.wake = r; setTimeout(r, 1500); });
    const body = host.events.splice(0).map(([event, data]) => `event: ${event}\ndata: ${JSON.stringify(data)}\n\n`).join("");
    // The page may have closed the stream meanwhile (hidden); then there is nobody to answer.
    return route.fulfill({ status: 200, headers: { "Content-Type": "text/event-stream" }, body }).catch(() => {});
  });
  host.send = (event, data) => {
    host.events.push([event, data]);
    host.wake?.();
  };
  host.count = (name) => host.calls.filter((c) => c.name === name).length;
  return host;
}
