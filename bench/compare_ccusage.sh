#!/usr/bin/env bash
# Reads one synthetic transcript corpus with Brevolin's transcript reader and with the peer
# ccusage 20.0.24 (native Linux binary from npm), side by side: wall time, CPU time, peak memory
# and the token totals per model, which must be equal.
#   bench/compare_ccusage.sh [SIZE_MB]     (default 100; 500 for the full figures)
# Environment: CORPUS (folder, default build/corpus-<SIZE>mb), RUNS (default 3, best run kept).
set -euo pipefail
cd "$(dirname "$0")/.."
size_mb="${1:-100}"
corpus="${CORPUS:-build/corpus-${size_mb}mb}"
runs="${RUNS:-3}"
peers=bench/peers

if [ ! -x "$peers/node_modules/.bin/ccusage" ]; then
  mkdir -p "$peers"
  [ -f "$peers/package.json" ] || echo '{"private":true}' > "$peers/package.json"
  npm install --prefix "$peers" --no-audit --no-fund --silent ccusage@20.0.24 >/dev/null
fi
if [ ! -f "$corpus/totals.json" ]; then
  python3 bench/gen_transcripts.py --out "$corpus" --size-mb "$size_mb"
fi
BREVOLIN_JOBS="${BREVOLIN_JOBS:-3}" scripts/build.sh bench >/dev/null
ours=build/bench/bench/transcripts_bench
[ -x "$ours" ] || ours=build/bench/transcripts_bench
home="$(cd "$corpus" && pwd)"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

# Each side reads the corpus once before timing, so both find it in the page cache.
measure() {  # name, command...
  local name="$1"; shift
  "$@" >/dev/null 2>&1 || true
  for i in $(seq "$runs"); do
    /usr/bin/time -f "%e %U %S %M" -o "$out/$name.time.$i" "$@" > "$out/$name.json"
  done
}
measure ours "$ours" --corpus "$home" --warm-rounds 0
"$ours" --corpus "$home" --warm-rounds 200 > "$out/warm.json"
measure ccusage env HOME="$home" CLAUDE_CONFIG_DIR="$home/.claude" \
  "$peers/node_modules/.bin/ccusage" claude daily --json --offline

python3 - "$out" "$runs" "$home/totals.json" <<'PY'
import json, sys
out, runs, totals_path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
def best(name):
    rows = []
    for i in range(1, runs + 1):
        e, u, s, m = open(f"{out}/{name}.time.{i}").read().split()[-4:]
        rows.append((float(e), float(u) + float(s), int(m)))
    return min(rows, key=lambda r: r[1])
ours, peer = best("ours"), best("ccusage")
o = json.load(open(f"{out}/ours.json"))
c = json.load(open(f"{out}/ccusage.json"))
expected = json.load(open(totals_path))
mb = o["bytes"] / 1e6
print(f"corpus: {o['files']} transcripts, {mb:.0f} MB")
print(f"{'':22}{'brevolin':>12}{'ccusage':>12}{'ratio':>8}")
for label, i, fmt in (("wall s", 0, "{:.3f}"), ("cpu s", 1, "{:.3f}"), ("peak RSS MiB", 2, "{:.1f}")):
    a, b = ours[i], peer[i]
    if i == 2: a, b = a / 1024, b / 1024
    print(f"{label:22}{fmt.format(a):>12}{fmt.format(b):>12}{(a / b if b else 0):>8.2f}")
print(f"cold read (ours, in-process): {o['coldGiBPerCpuSec']:.2f} GiB per CPU second, "
      f"peak RSS growth {o['peakRssGrowthKiB'] / 1024:.1f} MiB")
w = json.load(open(f"{out}/warm.json"))
print(f"warm sample of unchanged transcripts: {w['warmMicrosPerFile']:.2f} us per file")
peer_models = {}
for day in c.get("daily", []):
    for m in day.get("modelBreakdowns", []):
        t = peer_models.setdefault(m["modelName"], [0, 0, 0, 0])
        for k, key in enumerate(("inputTokens", "outputTokens", "cacheReadTokens", "cacheCreationTokens")):
            t[k] += m[key]
ok = True
print(f"{'model':30}{'input':>12}{'output':>12}{'cache read':>14}{'cache write':>13}  equal")
for model in sorted(set(peer_models) | set(o["models"]) | set(expected["models"])):
    m = o["models"].get(model, {})
    mine = [m.get("inputTokens", 0), m.get("outputTokens", 0), m.get("cacheReadTokens", 0), m.get("cacheWriteTokens", 0)]
    e = expected["models"].get(model, {})
    want = [e.get("inputTokens", 0), e.get("outputTokens", 0), e.get("cacheReadTokens", 0), e.get("cacheWriteTokens", 0)]
    theirs = peer_models.get(model, [0, 0, 0, 0])
    same = mine == theirs == want
    ok &= same
    print(f"{model:30}{mine[0]:>12}{mine[1]:>12}{mine[2]:>14}{mine[3]:>13}  {'yes' if same else 'NO: peer ' + str(theirs) + ' written ' + str(want)}")
sys.exit(0 if ok else 1)
PY
