#!/usr/bin/env bash
# The web host's resident size while it idles with no window, the desktop module on disk beside
# the program, side by side for the two ways it comes up: `brevolin --web`, and a launch with no
# display. Each run also shows what its memory map holds: GTK, GDK and WebKitGTK must be absent.
#   bench/web_host_memory.sh [path to brevolin]      (default: build/bench/brevolin)
#   IDLE=60 bench/web_host_memory.sh                 (seconds of idling after the first sample)
# Target: under 25 MB resident, no GTK mapped.
set -euo pipefail
cd "$(dirname "$0")/.."
bin="$(realpath "${1:-build/bench/brevolin}")"
idle="${IDLE:-30}"
dir="$(dirname "$bin")"
module=""
for m in "$dir/../lib/brevolin/brevolin-desktop.so" "$dir/lib/brevolin/brevolin-desktop.so"; do
  [[ -e "$m" ]] && module="$(realpath "$m")" && break
done
if [[ -z "$module" ]]; then
  echo "no desktop module beside $bin: build with the desktop host (GTK and WebKitGTK installed)" >&2
  exit 1
fi
echo "program $bin"
echo "module  $module ($(du -k "$module" | cut -f1) KB on disk)"

root="$(mktemp -d)"
pid=""
trap '[[ -n "$pid" ]] && kill "$pid" 2>/dev/null; rm -rf "$root"' EXIT
mkdir -p "$root/bin"
printf '#!/bin/sh\n' >"$root/bin/xdg-open" && chmod +x "$root/bin/xdg-open"

# Polls the `frame` command until the first sample is there.
wait_for_frame() {  # bridge file
  python3 - "$1" <<'PY'
import json, os, sys, time, urllib.request
path = sys.argv[1]
for _ in range(600):
    try:
        b = json.load(open(path))
        req = urllib.request.Request(f"http://127.0.0.1:{b['port']}/api/invoke/frame", data=b"{}", method="POST",
                                     headers={"Content-Type": "application/json", "X-Brevolin-Token": b["token"]})
        if json.load(urllib.request.urlopen(req, timeout=5)).get("value") is not None:
            sys.exit(0)
    except (OSError, ValueError, KeyError):
        pass
    time.sleep(0.1)
sys.exit("no sample within a minute")
PY
}

status=0
run() {  # label, then arguments
  local label="$1"
  shift
  local home="$root/$label/home" run="$root/$label/run"
  mkdir -p "$home/Library/Application Support/app.brevolin.desktop" "$run"
  chmod 700 "$run"
  # An onboarded user and a launch that opens no window: a monitor left running.
  printf '{"onboarded":true}' >"$home/Library/Application Support/app.brevolin.desktop/config.json"
  local port
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_RUNTIME_DIR="$run" PATH="$root/bin:$PATH" BREVOLIN_PORT="$port" \
    BREVOLIN_WINDOW=1 DBUS_SESSION_BUS_ADDRESS="unix:path=$root/no-bus" "$bin" "$@" >"$root/$label.out" 2>&1 &
  pid=$!
  local bridge="$run/app.brevolin.desktop/bridge.json"
  for _ in $(seq 600); do [[ -s "$bridge" ]] && break; sleep 0.1; done
  wait_for_frame "$bridge"
  sleep "$idle"
  local rss anon libs gtk
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")
  anon=$(awk '/^RssAnon:/ {print $2}' "/proc/$pid/status")
  libs=$(awk '$6 ~ /\.so/ {print $6}' "/proc/$pid/maps" | sort -u | wc -l)
  gtk=$(awk '$6 ~ /libgtk|libgdk-3|libwebkit2gtk|libjavascriptcoregtk|brevolin-desktop/ {print $6}' "/proc/$pid/maps" |
        sort -u | xargs -r -n1 basename | paste -sd, -)
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=""
  awk -v l="$label" -v r="$rss" -v a="$anon" -v n="$libs" -v g="${gtk:-none}" \
    'BEGIN { printf "%-18s rss %5.1f MB (anonymous %5.1f MB)   %3d shared objects mapped   GTK/WebKit mapped: %s\n", l, r / 1024, a / 1024, n, g }'
  if [[ -n "$gtk" ]]; then status=1; fi
  if ((rss >= 25 * 1024)); then status=1; fi
}

run "--web" --web
run "no display"
if ((status == 0)); then echo "target met: under 25 MB, no GTK mapped"; else echo "target missed" >&2; fi
exit "$status"
