#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test: unit, integration, the threaded ones under ThreadSanitizer, fuzz smoke runs
# (the core instrumented, under ASan) and the web interface's tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --test
scripts/check_layers.sh
scripts/check_format.sh
jobs="${BREVOLIN_JOBS:-$(nproc)}"

scripts/build.sh asan
# The release that scripts/install.sh builds: with warnings as errors like every CI build, so that
# no preset warns unseen.
scripts/build.sh release
# Ownership decides what is the OS's (every process of root is): as root, the integration tests
# run the program and their children as this unprivileged user.
if [[ $(id -u) == 0 ]]; then
  id brevolin-test >/dev/null 2>&1 || useradd --no-create-home --shell /usr/sbin/nologin brevolin-test
  # Another person's account on the same machine, whose processes are never the user's.
  id brevolin-other >/dev/null 2>&1 || useradd --no-create-home --shell /usr/sbin/nologin brevolin-other
  # That user starts the program from this tree: let it pass through the folders above it (a
  # checkout under /root would otherwise be out of its reach). Only passing, not listing.
  dir="$PWD"
  while [[ "$dir" != / ]]; do
    runuser -u brevolin-test -- test -x "$dir" 2>/dev/null || chmod o+x "$dir"
    dir=$(dirname "$dir")
  done
fi
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --preset asan -j "$jobs"

# The tests that run the program's threads again under ThreadSanitizer (system libraries are
# suppressed in tests/tsan.supp). Its fixed memory layout needs address randomisation off on
# kernels that randomise more bits than it expects.
tsan_targets=(brevolin bridge_test program_test desktop_host_test)
tsan_tests='^(Bridge|Program|DesktopHostTest)\.'
scripts/build.sh tsan "${tsan_targets[@]}"
setarch "$(uname -m)" -R ctest --preset tsan -j "$jobs" -R "$tsan_tests"

# The bridge attacked by another local user while the page uses it; acting as that user needs
# root, and the script says what it skips without.
python3 tests/integration/attack.py build/asan/brevolin

# Fuzz targets run briefly, side by side: long enough to catch a parser that crashes on its
# first odd input.
if [[ -n "$(ls tests/fuzz/*_fuzz.cpp 2>/dev/null)" ]]; then
  scripts/build.sh fuzz
  fuzz_one() {
    local target=$1 log
    log=$(mktemp)
    if ! "$target" -max_total_time="${BREVOLIN_FUZZ_SECONDS:-20}" -print_final_stats=0 \
      -close_fd_mask=3 >"$log" 2>&1; then
      tail -n 40 "$log"
      "$target" -runs=0 || true
      echo "fuzz target $target failed"
      rm -f "$log"
      return 1
    fi
    rm -f "$log"
    echo "fuzz: $(basename "$target")"
  }
  export -f fuzz_one
  printf '%s\n' build/fuzz/tests/fuzz/*_fuzz | xargs -P "$jobs" -I{} bash -c 'fuzz_one "$1"' _ {}
fi

for extra in scripts/test.d/*.sh; do
  [[ -e "$extra" ]] || continue
  echo "== $(basename "$extra")"
  bash "$extra"
done
