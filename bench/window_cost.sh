#!/usr/bin/env bash
# What the main window costs while nothing happens but the once-a-second figures: the CPU (percent
# of one core) of the program and of its web processes over DURATION seconds with the window shown
# on each page, under Xvfb (no GPU: WebKit draws in software), and how many pixels of the window
# change between two screenshots half a second apart. Then the same pages in the browser host
# (`brevolin --web` in headless Chromium, software compositing), its Chromium processes measured.
#   bench/window_cost.sh [path to brevolin]         (default: build/default/brevolin)
#   DURATION=30 PAGES="overview cpu history" bench/window_cost.sh
#   CPUS=4-7 bench/window_cost.sh                    (everything pinned to those CPUs with taskset)
#   HOSTS=desktop bench/window_cost.sh               (desktop, web or both: "desktop web")
#   REDUCED_MOTION=1 bench/window_cost.sh            (the desktop asks for reduced motion: the cost
#                                                     of the frames alone, without any animation)
# Target: the window's web process at or below 5 % of a core on every page.
# CPU time is the sum of the threads' own run time (schedstat): the program's, then that of every
# process below it (WebKit's web and network processes), or below the browser's driver.
set -euo pipefail
cd "$(dirname "$0")/.."
bin="$(realpath "${1:-build/default/brevolin}")"
duration="${DURATION:-30}"
settle="${SETTLE:-10}"
pages="${PAGES:-overview cpu history}"
hosts="${HOSTS:-desktop web}"
pin=()
[[ -n "${CPUS:-}" ]] && pin=(taskset -c "$CPUS")
for tool in Xvfb dbus-daemon xdotool xwd python3; do
  command -v "$tool" >/dev/null || { echo "needs $tool (scripts/deps.sh --test)" >&2; exit 1; }
done
root="$(mktemp -d)"
started=()
cleanup() {
  for p in "${started[@]}"; do kill "$p" 2>/dev/null || true; done
  # The browser's driver can hang closing its browser; nothing else is left to stop by then.
  sleep 1
  for p in "${started[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT

run_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f\n", s }'; }
# Every process below `pid` (not itself), however deep.
below() {
  local kids
  kids=$(ps -o pid= --ppid "$1" 2>/dev/null || true)
  for k in $kids; do echo "$k"; below "$k"; done
}
# Run time of every process below `pid`, a "pid ns" line each.
tree_times() {
  local k
  for k in $(below "$1"); do echo "$k $(run_ns "$k")"; done
}
# What the processes below spent between two such listings: one that ended in between counts
# nothing (its run time went with it), one that started counts all of its own.
spent_between() {
  awk 'NR == FNR { a[$1] = $2; next } { s += $2 - a[$1] } END { printf "%.0f\n", s }' "$1" "$2"
}
load() { cut -d' ' -f1 /proc/loadavg; }

# What the window redraws: pixels that differ between screenshots taken half a second apart, as
# the mean over eight pairs, and in how many of the eight anything changed.
changed_pixels() {  # window id
  local i
  for i in 1 2 3 4 5 6 7 8; do
    DISPLAY="$display" xwd -silent -id "$1" >"$root/a.xwd"
    sleep 0.5
    DISPLAY="$display" xwd -silent -id "$1" >"$root/b.xwd"
    python3 - "$root/a.xwd" "$root/b.xwd" <<'PY'
import struct, sys
def pixels(path):
    data = open(path, "rb").read()
    header = struct.unpack(">25I", data[:100])
    ncolors = header[19]
    return memoryview(data)[header[0] + 12 * ncolors:].cast("I")
a, b = pixels(sys.argv[1]), pixels(sys.argv[2])
print(sum(1 for x, y in zip(a, b) if x != y) if len(a) == len(b) else -1)
PY
  done | awk '{ s += $1; n += ($1 != 0) } END { printf "%d (%d/8)\n", s / NR, n }'
}

report() {  # host page program-ns-before program-ns-after others-before others-after pixels
  awk -v h="$1" -v page="$2" -v a="$3" -v b="$4" -v c="$5" -v d="$6" -v px="$7" -v s="$duration" -v l="$(load)" \
    'BEGIN { printf "%-8s %-9s program %6.2f %%   web processes %6.2f %%   changed pixels/0.5 s %13s   load %s\n", h, page, (b - a) / 1e9 / s * 100, (d - c) / 1e9 / s * 100, px, l }'
}

# A display and a session bus of our own, and a window manager when there is one.
Xvfb -displayfd 3 -screen 0 1440x900x24 -nolisten tcp 3>"$root/display" 2>/dev/null &
started+=($!)
for _ in $(seq 100); do [[ -s "$root/display" ]] && break; sleep 0.1; done
display=":$(cat "$root/display")"
dbus-daemon --session --nofork --print-address=3 3>"$root/bus" &
started+=($!)
for _ in $(seq 100); do [[ -s "$root/bus" ]] && break; sleep 0.1; done
bus="$(head -1 "$root/bus")"
if command -v openbox >/dev/null; then
  DISPLAY="$display" openbox >/dev/null 2>&1 &
  started+=($!)
fi

version="$("$bin" --version | awk '{ print $2 }')"
mkdir -p "$root/home/.local/share/app.brevolin.desktop" "$root/run" "$root/bin"
chmod 700 "$root/run"
printf '#!/bin/sh\n' >"$root/bin/xdg-open" && chmod +x "$root/bin/xdg-open"
if [[ -n "${REDUCED_MOTION:-}" ]]; then
  mkdir -p "$root/home/.config/gtk-3.0"
  printf '[Settings]\ngtk-enable-animations=0\n' >"$root/home/.config/gtk-3.0/settings.ini"
fi
printf '{"onboarded":true,"seenVersion":"%s"}' "$version" >"$root/home/.local/share/app.brevolin.desktop/config.json"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
env_common=(HOME="$root/home" XDG_DATA_HOME="$root/home/.local/share" XDG_RUNTIME_DIR="$root/run"
  PATH="$root/bin:$PATH" BREVOLIN_PORT="$port" NO_AT_BRIDGE=1 GDK_BACKEND=x11 DBUS_SESSION_BUS_ADDRESS="$bus")

key() { DISPLAY="$display" xdotool windowfocus --sync "$win" key --clearmodifiers "$@"; }
go_desktop() {  # route: the shortcut where there is one, else the Go menu of the window's menu bar
  case "$1" in
    overview) key ctrl+1 ;;
    cpu) key ctrl+2 ;;
    settings) key ctrl+comma ;;
    history) key F10 Right Right Right Up Return ;;
    *) echo "no way to $1 in the window" >&2; exit 1 ;;
  esac
}

if [[ " $hosts " == *" desktop "* ]]; then
  env "${env_common[@]}" DISPLAY="$display" "${pin[@]}" "$bin" >"$root/desktop.log" 2>&1 &
  pid=$!
  started+=("$pid")
  win=""
  for _ in $(seq 300); do
    win=$(DISPLAY="$display" xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1 || true)
    [[ -n "$win" ]] && break
    sleep 0.1
  done
  [[ -n "$win" ]] || { echo "the window did not show" >&2; cat "$root/desktop.log" >&2; exit 1; }
  sleep "$settle"
  for page in $pages; do
    go_desktop "$page"
    sleep "$settle"
    p0=$(run_ns "$pid"); tree_times "$pid" >"$root/t0"
    sleep "$duration"
    p1=$(run_ns "$pid"); tree_times "$pid" >"$root/t1"
    report desktop "$page" "$p0" "$p1" 0 "$(spent_between "$root/t0" "$root/t1")" "$(changed_pixels "$win")"
    [[ -n "${SHOTS:-}" ]] && DISPLAY="$display" xwd -silent -id "$win" >"$SHOTS/desktop-$page.xwd"
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
fi

if [[ " $hosts " == *" web "* ]]; then
  [[ -d web/node_modules/playwright-core ]] || { echo "the browser host needs web/node_modules (cd web && npm ci)" >&2; exit 1; }
  rm -f "$root/run/app.brevolin.desktop/bridge.json"
  env "${env_common[@]}" DISPLAY= WAYLAND_DISPLAY= BREVOLIN_WINDOW=1 "${pin[@]}" "$bin" --web >"$root/web.log" 2>&1 &
  pid=$!
  started+=("$pid")
  bridge="$root/run/app.brevolin.desktop/bridge.json"
  for _ in $(seq 300); do [[ -s "$bridge" ]] && break; sleep 0.1; done
  token=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["token"])' "$bridge")
  coproc BROWSER { exec "${pin[@]}" node bench/window_cost_browser.mjs "http://127.0.0.1:$port/index.html" "$token"; }
  browser=$BROWSER_PID
  started+=("$browser")
  for page in $pages; do
    echo "$page" >&"${BROWSER[1]}"
    answer="(nothing in 120 s)"
    read -r -t 120 answer <&"${BROWSER[0]}" || true
    [[ "$answer" == ready ]] || { echo "the browser said: $answer" >&2; exit 1; }
    sleep "$settle"
    p0=$(run_ns "$pid"); tree_times "$browser" >"$root/t0"
    sleep "$duration"
    p1=$(run_ns "$pid"); tree_times "$browser" >"$root/t1"
    report web "$page" "$p0" "$p1" 0 "$(spent_between "$root/t0" "$root/t1")" "-"
  done
  echo quit >&"${BROWSER[1]}"
fi
