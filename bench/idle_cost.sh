#!/usr/bin/env bash
# The program's own cost while it idles, as a user meets it: an ordinary account's copy, with no
# window, CPU (percent of one core) over a fixed time and its resident memory; then, for the
# browser copy, the same with one window connected (the fast pace).
#   bench/idle_cost.sh [path to brevolin]        (default: build/default/brevolin)
#   DURATION=60 bench/idle_cost.sh
#   MODES="web desktop" bench/idle_cost.sh       (web: `--web`, no display; desktop: the desktop
#                                                 copy under a display of its own, Xvfb)
#   EXTRA_TCP=2000 bench/idle_cost.sh            (that many more established loopback TCP sockets,
#                                                 held by another program of another account,
#                                                 brevolin-other, half of them on one listening
#                                                 port)
#   THREADS=1 bench/idle_cost.sh                 (also each thread's share, largest first)
#   SETTLE=70 bench/idle_cost.sh                 (seconds from the start to the idle minute)
#   ACCOUNT=brevolin-test bench/idle_cost.sh     (run as root: the account the program runs as;
#                                                 scripts/test.sh makes it. Run as anyone else, it
#                                                 runs as the caller)
#   PRIVATE=1 bench/idle_cost.sh                 (in a process and network namespace of its own:
#                                                 only the bench's processes and sockets, so other
#                                                 work on the machine changes the figures less)
# Goals, printed beside each figure: ≤ 0.06 % of a core idle with no window (with 2,000 extra TCP
# sockets too), ≤ 2 % with a window shown, < 40 MB resident for the browser copy. The figure is
# the program's and what it started (the desktop copy's web processes). A peer runs beside it over the same minutes: top
# refreshing every 5 s (the idle pace) into nothing.
# CPU time is the threads' own run time (schedstat, in nanoseconds), read every second so a
# thread that ends within the time still counts: tick counts are too coarse for a few hundredths
# of a percent.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ -n "${PRIVATE:-}" && -z "${IDLE_COST_INSIDE:-}" ]]; then
  exec unshare --pid --fork --mount-proc --net env IDLE_COST_INSIDE=1 \
    bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi
bin="$(realpath "${1:-build/default/brevolin}")"
duration="${DURATION:-60}"
modes="${MODES:-web desktop}"
account="${ACCOUNT:-brevolin-test}"
as=()
other=()
# Everything the bench makes is in this folder and nothing outside it changes: as root, the
# accounts may pass through it (not list it) to folders of their own.
if (( EUID == 0 )); then
  id "$account" >/dev/null 2>&1 || { echo "no account $account (scripts/test.sh makes it)" >&2; exit 1; }
fi
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
owner=()        # chown arguments for the account's folders
other_owner=()  # and for the other account's
if (( EUID == 0 )); then
  as=(runuser -u "$account" --)
  owner=(-o "$account")
  chmod 711 "$root"
  if id brevolin-other >/dev/null 2>&1; then
    other=(runuser -u brevolin-other --)
    other_owner=(-o brevolin-other)
  fi
  # A program the account can't reach where it is (a checkout under /root) runs from a copy,
  # with its desktop module beside it as the program looks for it.
  if ! runuser -u "$account" -- test -x "$bin" 2>/dev/null; then
    install -d -m 755 "$root/app"
    install -m 755 "$bin" "$root/app/"
    if [[ -d "$(dirname "$bin")/lib" ]]; then
      cp -R "$(dirname "$bin")/lib" "$root/app/"
      chmod -R a+rX "$root/app/lib"
    fi
    bin="$root/app/$(basename "$bin")"
  fi
else
  account="$(id -un)"
fi
started=()
cleanup() {
  for p in "${started[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT
trap "exit 1" INT TERM

# What runuser started: it stays as the parent of the program it runs.
child_of() {  # runner
  local pid=""
  for _ in $(seq 100); do
    if (( ${#as[@]} )); then pid=$(pgrep -P "$1" | head -1 || true); else pid=$1; fi
    [[ -n "$pid" ]] && break
    sleep 0.1
  done
  echo "$pid"
}

if (( ${EXTRA_TCP:-0} > 0 )); then
  # Connections of another program: what a busy developer machine holds (browsers, databases).
  install -d -m 700 "${other_owner[@]}" "$root/held"
  "${other[@]}" python3 - "$EXTRA_TCP" "$root/held/ready" <<'PY' &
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
  started+=($!)
  started+=("$(child_of $!)")
  for _ in $(seq 300); do [[ -e "$root/held/ready" ]] && break; sleep 0.1; done
  [[ -e "$root/held/ready" ]] || { echo "the sockets were not opened" >&2; exit 1; }
fi
top -b -d 5 >/dev/null 2>&1 &
peer=$!
started+=("$peer")

load() { cut -d' ' -f1 /proc/loadavg; }
rss_kib() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
# Run time (ns) of every thread of each pid and of the processes it started, over `duration`
# seconds, read every second: a thread that starts counts all of its own, one that ends counts up
# to its last reading. With THREADS set, the first pid's threads follow, by name, largest first.
run_ns_over() {  # pid...
  python3 - "$duration" "${THREADS:-}" "$@" <<'PY'
import glob, os, sys, time
duration, threads, pids = float(sys.argv[1]), sys.argv[2], sys.argv[3:]
def trees():
    parent = {}
    for path in glob.glob("/proc/[0-9]*/stat"):
        try:
            text = open(path).read()
            parent[path.split("/")[2]] = text[text.rindex(")") + 2:].split()[1]
        except (OSError, ValueError, IndexError):
            pass
    out = {}
    for pid in pids:
        members, todo = [], [pid]
        while todo:
            p = todo.pop()
            members.append(p)
            todo += [c for c, pp in parent.items() if pp == p]
        out[pid] = members
    return out
def read(members):
    out = {}
    for p in members:
        for path in glob.glob(f"/proc/{p}/task/*/schedstat"):
            tid = path.split("/")[4]
            try:
                ns = int(open(path).read().split()[0])
                name = open(f"/proc/{p}/task/{tid}/comm").read().strip()
            except (OSError, ValueError, IndexError):
                continue
            out[(p, tid)] = (ns, name)
    return out
members = trees()
first = {p: read(members[p]) for p in pids}
last = {p: dict(first[p]) for p in pids}
end = time.monotonic() + duration
tick = 0
while (left := end - time.monotonic()) > 0:
    time.sleep(min(1.0, left))
    tick += 1
    if tick % 5 == 0:
        members = trees()  # what the program started meanwhile
    for p in pids:
        last[p].update(read(members[p]))
def spent(p):
    by = {}
    for key, (ns, name) in last[p].items():
        by[name] = by.get(name, 0) + ns - first[p].get(key, (0, name))[0]
    return by
print(" ".join(str(sum(spent(p).values())) for p in pids))
if threads:
    for name, ns in sorted(spent(pids[0]).items(), key=lambda kv: -kv[1]):
        if ns > 0:
            print(f"    {name:<18} {ns / 1e9 / duration * 100:8.4f} %")
PY
}
measure() {  # label pid goal
  local l0 l1 out spent
  l0=$(load)
  out=$(run_ns_over "$2" "$peer")
  spent=$(head -1 <<<"$out")
  l1=$(load)
  awk -v label="$1" -v spent="$spent" -v s="$duration" -v rss="$(rss_kib "$2")" \
      -v prss="$(rss_kib "$peer")" -v l0="$l0" -v l1="$l1" -v goal="$3" \
    'BEGIN { split(spent, t, " ");
             printf "%-30s brevolin cpu %7.3f %% of one core (goal %s)  rss %5.1f MB    top -d 5: cpu %7.3f %%  rss %4.1f MB   load %s-%s\n",
                    label, t[1] / 1e9 / s * 100, goal, rss / 1024, t[2] / 1e9 / s * 100, prss / 1024, l0, l1 }'
  tail -n +2 <<<"$out"
}
echo "$(basename "$bin") as $account; $(ls /proc | grep -c '^[0-9]') processes, $(($(wc -l </proc/net/tcp) + $(wc -l </proc/net/tcp6) - 2)) TCP sockets on the machine; ${duration} s each"

# A display and a session bus of the account's own for the desktop copy.
display=""
bus=""
if [[ " $modes " == *" desktop "* ]]; then
  for tool in Xvfb dbus-daemon; do
    command -v "$tool" >/dev/null || { echo "needs $tool (scripts/deps.sh --test)" >&2; exit 1; }
  done
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$root/display" 2>/dev/null &
  started+=($!)
  for _ in $(seq 100); do [[ -s "$root/display" ]] && break; sleep 0.1; done
  display=":$(cat "$root/display")"
  install -d -m 700 "${owner[@]}" "$root/bus"
  "${as[@]}" dbus-daemon --session --nofork --address="unix:path=$root/bus/socket" >/dev/null 2>&1 &
  started+=($!)
  for _ in $(seq 100); do [[ -S "$root/bus/socket" ]] && break; sleep 0.1; done
  bus="unix:path=$root/bus/socket"
  # A status bar to show the item in, as the user has one: gtk-sni-tray's bar with the watcher of
  # its own. Its own host may call its watcher before that serves it, and then the bar ends at
  # once: started again until it stays.
  if command -v gtk-sni-tray-standalone >/dev/null; then
    tray=""
    for _ in 1 2 3 4 5; do
      "${as[@]}" env DISPLAY="$display" DBUS_SESSION_BUS_ADDRESS="$bus" GDK_BACKEND=x11 NO_AT_BRIDGE=1 \
        HOME="$root/bus" gtk-sni-tray-standalone --watcher --top --size 32 >/dev/null 2>&1 &
      tray=$!
      sleep 3
      kill -0 "$tray" 2>/dev/null && break
    done
    started+=("$tray" "$(child_of "$tray")")
  else
    echo "no status bar (gtk-sni-tray-standalone, scripts/deps.sh --test): the item has no host" >&2
  fi
fi

run_mode() {  # web | desktop
  local mode="$1" home="$root/$1" port runner pid token stream args=() env_mode=()
  mkdir -p "$home/.local/share/app.brevolin.desktop" "$home/run" "$home/bin"
  printf '#!/bin/sh\n' >"$home/bin/xdg-open" && chmod +x "$home/bin/xdg-open"
  # An onboarded user and a launch that opens no window: the state of a monitor left running.
  printf '{"onboarded":true}' >"$home/.local/share/app.brevolin.desktop/config.json"
  (( EUID == 0 )) && chown -R "$account" "$home"
  chmod 700 "$home" "$home/run"
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  if [[ "$mode" == web ]]; then
    args=(--web)
    env_mode=(DISPLAY= WAYLAND_DISPLAY= DBUS_SESSION_BUS_ADDRESS="unix:path=$home/no-bus")
  else
    env_mode=(DISPLAY="$display" WAYLAND_DISPLAY= GDK_BACKEND=x11 NO_AT_BRIDGE=1 DBUS_SESSION_BUS_ADDRESS="$bus")
  fi
  "${as[@]}" env HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
    XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run" PATH="$home/bin:$PATH" \
    BREVOLIN_PORT="$port" BREVOLIN_WINDOW=1 "${env_mode[@]}" "$bin" "${args[@]}" >"$home/log" 2>&1 &
  runner=$!
  started+=("$runner")
  pid=$(child_of "$runner")
  [[ -n "$pid" ]] || { echo "$mode: the program did not start" >&2; cat "$home/log" >&2; exit 1; }
  started+=("$pid")
  # Start-up, the first full samples and the first look for an update (a minute after start,
  # then twice a day), which an idle minute does not hold; the desktop copy also loads its page.
  sleep "${SETTLE:-70}"
  measure "$mode, no window (idle pace)" "$pid" "≤ 0.06 %"
  if [[ "$mode" == web ]]; then
    local bridge="$home/run/app.brevolin.desktop/bridge.json"
    for _ in $(seq 100); do [[ -s "$bridge" ]] && break; sleep 0.1; done
    token=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["token"])' "$bridge")
    curl -s -N -H "X-Brevolin-Token: $token" "http://127.0.0.1:$port/api/events?surface=window" >/dev/null &
    stream=$!
    started+=("$stream")
    sleep 3
    measure "$mode, window shown (fast)" "$pid" "≤ 2 %"
    kill "$stream" 2>/dev/null || true
  fi
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
}

for mode in $modes; do run_mode "$mode"; done
