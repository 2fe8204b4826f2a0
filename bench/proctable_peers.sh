#!/usr/bin/env bash
# One full process-table read of this machine against its peers, in one run: Brevolin's steady
# state (identities cached) and first sample, the floor loop (stat, statm and io of every pid),
# `ps -eo pid,ppid,lstart,rss,pcpu,comm,args` and `top -b -n 1`. All figures are CPU time per
# process; ratios are against the floor and against Brevolin's steady state. The machine is
# then filled up to each of the given process counts with sleeping children of this script
# (ended by their pids afterwards), so the figures show how each reader grows.
#
#   bench/proctable_peers.sh [total-processes ...]   (default 200 1000 2000 5000)
set -euo pipefail
cd "$(dirname "$0")/.."
totals=("$@")
((${#totals[@]})) || totals=(200 1000 2000 5000)
BREVOLIN_JOBS="${BREVOLIN_JOBS:-3}" scripts/build.sh bench >/dev/null
bin=build/bench/bench/proctable_bench

round() {
  local label="$1"
  "$bin" --benchmark_repetitions=5 --benchmark_min_time=0.2 --benchmark_report_aggregates_only=true \
    --benchmark_format=json 2>/dev/null | python3 -c '
import json, sys
label = sys.argv[1]
runs = {}
for b in json.load(sys.stdin)["benchmarks"]:
    if b.get("aggregate_name") != "median":
        continue
    name = b["run_name"].split("/")[0].removeprefix("BM_")
    ms = b["real_time"] * {"ms": 1, "us": 1e-3, "ns": 1e-6, "s": 1e3}[b["time_unit"]]
    runs[name] = (ms, b["procs"])
floor = runs["Floor_StatStatmIo"]
ours = runs["Brevolin_SteadyState"]
per = lambda r: r[0] * 1000 / r[1]
print(f"== {label}: {int(floor[1])} processes (median of 5, CPU time)")
print("%-28s %9s %9s %8s %8s" % ("reader", "ms/read", "us/proc", "x floor", "x ours"))
for name, r in runs.items():
    print(f"{name:28} {r[0]:9.2f} {per(r):9.2f} {per(r)/per(floor):8.2f} {per(r)/per(ours):8.2f}")
' "$label"
}

pids=()
cleanup() { ((${#pids[@]})) && kill "${pids[@]}" 2>/dev/null; wait 2>/dev/null || true; }
trap cleanup EXIT
ulimit -n "$(ulimit -Hn)"
for total in "${totals[@]}"; do
  have=$(find /proc -maxdepth 1 -name '[0-9]*' | wc -l)
  for ((i = have; i < total; i++)); do sleep 3600 & pids+=($!); done
  round "at $total processes"
done
