#!/usr/bin/env bash
# Configures and builds one CMake preset (default: "default"), all of it or the targets named
# after it. Warnings are errors where CI is set (or BREVOLIN_WERROR=ON); extra configure
# arguments may come in BREVOLIN_CMAKE_ARGS.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
shift || true
jobs="${BREVOLIN_JOBS:-$(nproc)}"
werror="${BREVOLIN_WERROR:-${CI:+ON}}"
cmake --preset "$preset" -DBREVOLIN_WERROR="${werror:-OFF}" ${BREVOLIN_CMAKE_ARGS:-} >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build --preset "$preset" -j "$jobs" "${targets[@]}"
