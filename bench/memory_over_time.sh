#!/usr/bin/env bash
# The browser copy's resident memory over a long time of use, much faster than a user: its
# window's event stream open, a round of the page's calls every second (a route and its commands,
# drawers with their processes, series, icons and previews, the Servers & ports page), a reload
# every 20 s, a second copy started every 30 s, and short-lived programs of the user and of other
# accounts listening on ports meanwhile. Prints resident memory as it goes, then its growth per
# hour after a warm-up (least squares over the samples). bench/memory_over_time_use.py does the
# work.
#   bench/memory_over_time.sh [path to brevolin]   (default: build/default/brevolin)
#   DURATION=3600 bench/memory_over_time.sh        (seconds of use; default 600)
#   SAMPLE=10 WARMUP=120                            (seconds between samples; seconds left out of
#                                                    the growth)
#   ROUND=1 RELOAD=20 SECOND_START=30 CHILDREN=2    (seconds between rounds of calls, reloads,
#                                                    second starts, listening children; 0 turns
#                                                    the last three off)
#   ATTACK=1 bench/memory_over_time.sh             (other accounts knock without the key
#                                                    meanwhile: page files, key-less calls and
#                                                    streams, heads too large; needs root)
#   HEAPTRACK=DIR bench/memory_over_time.sh        (the program runs under heaptrack, its profile
#                                                    left in DIR; resident figures then include
#                                                    heaptrack's own)
#   OUT=file.json                                   (the samples and figures as JSON too)
#   ACCOUNT=brevolin-test                           (run as root: the account the program runs
#                                                    as; scripts/test.sh makes it)
# Goal: resident memory flat within a few MB over hours of use (growth after the warm-up well
# under 1 MB an hour).
set -euo pipefail
cd "$(dirname "$0")/.."
bin="$(realpath "${1:-build/default/brevolin}")"
[[ -x "$bin" ]] || { echo "no program at $bin" >&2; exit 1; }
if [[ -n "${HEAPTRACK:-}" ]]; then
  command -v heaptrack >/dev/null || { echo "heaptrack is not installed" >&2; exit 1; }
  mkdir -p "$HEAPTRACK"
  HEAPTRACK="$(realpath "$HEAPTRACK")"
  export HEAPTRACK
fi
if ((EUID == 0)); then
  account="${ACCOUNT:-brevolin-test}"
  id "$account" >/dev/null 2>&1 || { echo "no account $account (scripts/test.sh makes it)" >&2; exit 1; }
  # The account must reach the program: it runs from a copy in a folder of the bench's own, so
  # nothing above the checkout has to be opened to it.
  copy="$(mktemp -d)"
  trap 'rm -rf "$copy"' EXIT
  chmod 755 "$copy"
  cp "$bin" "$copy/brevolin"
  bin="$copy/brevolin"
fi
python3 bench/memory_over_time_use.py "$bin"
