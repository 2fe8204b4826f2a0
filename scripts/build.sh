#!/usr/bin/env bash
# Configures and builds one CMake preset (default: "default"), all of it or the targets named
# after it.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
shift || true
jobs="${BREVOLIN_JOBS:-$(nproc)}"
cmake --preset "$preset" >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build --preset "$preset" -j "$jobs" "${targets[@]}"
