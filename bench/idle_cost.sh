#!/usr/bin/env bash
# The program's own cost while it idles: CPU (percent of one core) over a minute with no window
# connected and with one connected (the fast pace), and its resident memory.
#   bench/idle_cost.sh [path to brevolin]        (default: build/default/brevolin)
#   DURATION=60 bench/idle_cost.sh
#   EXTRA_TCP=2000 bench/idle_cost.sh            (that many more established TCP sockets on the
#                                                 machine, half of them on one listening port)
# Targets: ≤ 0.3 % of a core idle with no window (≤ 0.06 % with 2,000 extra TCP sockets), ≤ 2 %
# with a window shown, < 40 MB resident. A peer runs beside it over the same minutes: top
# refreshing every 5 s (the idle pace) into nothing.
# CPU time is the sum of the threads' own run time (schedstat, in nanoseconds): tick counts are
# too coarse for a few hundredths of a percent.
set -euo pipefail
cd "$(dirname "$0")/.."
bin="${1:-build/default/brevolin}"
duration="${DURATION:-60}"
root="$(mktemp -d)"
sockets=""
peer=""
pid=""
stream=""
trap 'kill "$peer" 2>/dev/null || true; kill "$pid" 2>/dev/null || true; kill "$stream" 2>/dev/null || true; kill "$sockets" 2>/dev/null || true; rm -rf "$root"' EXIT
if (( ${EXTRA_TCP:-0} > 0 )); then
  # Connections of another program: what a busy developer machine holds (browsers, databases).
  python3 - "$EXTRA_TCP" "$root/sockets.ready" <<'PY' &
import resource, socket, sys, time
n = int(sys.argv[1]) // 2
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, max(soft, 2 * n + 64)), hard))
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(n)
held = []
for _ in range(n):
    c = socket.create_connection(server.getsockname())
    held += [c, server.accept()[0]]
open(sys.argv[2], "w").close()
time.sleep(1e9)
PY
  sockets=$!
  for _ in $(seq 300); do [[ -e "$root/sockets.ready" ]] && break; sleep 0.1; done
fi
mkdir -p "$root/home/.local/share/app.brevolin.desktop" "$root/run" "$root/bin"
chmod 700 "$root/run"
printf '#!/bin/sh\n' > "$root/bin/xdg-open" && chmod +x "$root/bin/xdg-open"
# An onboarded user and a launch that opens no window: the state of a monitor left running.
printf '{"onboarded":true}' > "$root/home/.local/share/app.brevolin.desktop/config.json"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
HOME="$root/home" XDG_DATA_HOME="$root/home/.local/share" XDG_RUNTIME_DIR="$root/run" PATH="$root/bin:$PATH" BREVOLIN_PORT="$port" BREVOLIN_WINDOW=1 \
  "$bin" >/dev/null 2>&1 &
pid=$!
stream=""
bridge="$root/run/app.brevolin.desktop/bridge.json"
for _ in $(seq 100); do [[ -s "$bridge" ]] && break; sleep 0.1; done
token=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["token"])' "$bridge")

run_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f\n", s }'; }
rss_kib() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
top -b -d 5 >/dev/null 2>&1 &
peer=$!
measure() {  # label
  local start end peer_start peer_end
  start=$(run_ns "$pid"); peer_start=$(run_ns "$peer")
  sleep "$duration"
  end=$(run_ns "$pid"); peer_end=$(run_ns "$peer")
  awk -v a="$start" -v b="$end" -v pa="$peer_start" -v pb="$peer_end" -v s="$duration" -v label="$1" \
      -v rss="$(rss_kib "$pid")" -v prss="$(rss_kib "$peer")" \
    'BEGIN { printf "%-22s brevolin cpu %7.3f %% of one core  rss %6.1f MB    top -d 5: cpu %7.3f %%  rss %5.1f MB\n", label, (b - a) / 1e9 / s * 100, rss / 1024, (pb - pa) / 1e9 / s * 100, prss / 1024 }'
}

sleep 10  # start-up and the first full samples
measure "no window (idle pace)"
curl -s -N -H "X-Brevolin-Token: $token" "http://127.0.0.1:$port/api/events?surface=window" >/dev/null &
stream=$!
sleep 3
measure "window shown (fast)"
