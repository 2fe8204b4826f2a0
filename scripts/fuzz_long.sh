#!/usr/bin/env bash
# Runs every fuzz target long (default 10 million executions each), on demand; scripts/test.sh
# keeps only short runs. Findings and the grown corpus stay in build/fuzz/long/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${BREVOLIN_FUZZ_RUNS:-10000000}"
scripts/build.sh fuzz
for target in build/fuzz/tests/fuzz/*_fuzz; do
  name="$(basename "$target")"
  dir="build/fuzz/long/$name"
  mkdir -p "$dir/corpus"
  echo "fuzz: $name, $runs executions"
  (cd "$dir" && "../../../../$target" -runs="$runs" -print_final_stats=1 -close_fd_mask=3 corpus)
done
