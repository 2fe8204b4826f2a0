#!/usr/bin/env bash
# bench/idle_cost.sh run as root keeps what it makes in a temporary folder of its own: it changes
# the permissions of no folder outside it (a checkout its account can't reach stays out of
# reach) and opens nothing in it to everyone. It runs briefly here, on the sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [[ $(id -u) != 0 ]]; then
  echo "skipped: bench/idle_cost.sh acts as another account only as root"
  exit 0
fi
bin=build/asan/brevolin
[[ -x "$bin" ]] || { echo "needs $bin (scripts/build.sh asan)" >&2; exit 1; }
work=$(mktemp -d)
bench=""
cleanup() {
  [[ -n "$bench" ]] && kill "$bench" 2>/dev/null && wait "$bench" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# A checkout that only root may enter, and a temporary folder others may pass through.
install -d -m 700 "$work/private" "$work/private/checkout"
cp "$bin" "$work/private/checkout/"
if [[ -d "$(dirname "$bin")/lib" ]]; then cp -R "$(dirname "$bin")/lib" "$work/private/checkout/"; fi
install -d -m 711 "$work/tmp"
chmod 711 "$work"
modes() { stat -c '%a %U %n' "$work" "$work/private" "$work/private/checkout" "$work/tmp" /tmp; }
before=$(modes)

TMPDIR="$work/tmp" DURATION=1 SETTLE=3 MODES="web desktop" \
  bench/idle_cost.sh "$work/private/checkout/brevolin" >"$work/private/bench.log" 2>&1 &
bench=$!
# What it opens to everyone, looked at while it runs (it removes its folder at the end). Sockets
# and links carry no permissions of their own.
open=""
while kill -0 "$bench" 2>/dev/null; do
  open+=$(find "$work/tmp" -mindepth 1 -perm -0002 ! -type s ! -type l -printf '%m %u %p\n' \
    2>/dev/null || true)$'\n'
  sleep 0.2
done
status=0
wait "$bench" || status=$?
bench=""
failed=0
if [[ $status != 0 ]] || (($(grep -c "brevolin cpu" "$work/private/bench.log") < 3)); then
  echo "bench/idle_cost.sh did not measure (exit $status):"
  cat "$work/private/bench.log"
  failed=1
fi
if [[ "$(modes)" != "$before" ]]; then
  echo "bench/idle_cost.sh changed folders outside its own:"
  diff <(echo "$before") <(modes) || true
  failed=1
fi
if [[ -n "${open//$'\n'/}" ]]; then
  echo "bench/idle_cost.sh opened to everyone:"
  grep -v '^$' <<<"$open" | sort -u
  failed=1
fi
[[ $failed == 0 ]] && echo "bench/idle_cost.sh kept to its own folder"
exit "$failed"
