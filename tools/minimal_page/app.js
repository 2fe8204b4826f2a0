// A small stand-in page: shows a few live figures over the web host's bridge.
const internals = window.__BREVOLIN_INTERNALS__;
const surface = new URLSearchParams(location.search).get("surface") === "popover" ? "popover" : "window";

function takeToken() {
  const match = /(?:^#|&)token=([^&]+)/.exec(location.hash);
  if (match) {
    sessionStorage.setItem("brevolin.token", decodeURIComponent(match[1]));
    history.replaceState(null, "", location.pathname + location.search);
  }
  return sessionStorage.getItem("brevolin.token");
}

function show(frame) {
  const gib = (b) => (b / 1073741824).toFixed(1) + " GB";
  document.getElementById("status").textContent = "Live";
  document.getElementById("cpu").textContent = frame.system.cpu.total.toFixed(1) + " %";
  const m = frame.system.memory;
  document.getElementById("memory").textContent = gib(m.used) + " of " + gib(m.total);
  document.getElementById("processes").textContent = String(frame.system.processCount);
}

async function follow(token) {
  const response = await fetch(internals.eventsPath + "?surface=" + surface, {
    headers: { "X-Brevolin-Token": token },
  });
  const reader = response.body.pipeThrough(new TextDecoderStream()).getReader();
  let buffer = "";
  for (;;) {
    const { value, done } = await reader.read();
    if (done) break;
    buffer += value;
    let end;
    while ((end = buffer.indexOf("\n\n")) >= 0) {
      const block = buffer.slice(0, end);
      buffer = buffer.slice(end + 2);
      const event = /^event: (.*)$/m.exec(block);
      const data = /^data: (.*)$/m.exec(block);
      if (event && data && event[1] === "frame") show(JSON.parse(data[1]));
    }
  }
}

const token = takeToken();
if (!internals || !token) {
  document.getElementById("status").textContent = "Open Brevolin from the program to see live figures.";
} else {
  follow(token).catch(() => {
    document.getElementById("status").textContent = "Brevolin has stopped.";
  });
}
