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

# No test may leave a process running, passed, failed or timed out. Whatever the tests start
# inherits this mark; what still carries it after them (or, where another account's environment
# can't be read, runs from this tree or a test's temporary folder and started since) is listed,
# ended, and fails the command.
export BREVOLIN_TEST_RUN="$$.$(date +%s%N)"
run_since=$(cut -d' ' -f1 /proc/uptime)
nothing_left() {  # after what
  if ! python3 - "$BREVOLIN_TEST_RUN" "$PWD/build" "$run_since" "$1" <<'PY'; then
import os, signal, sys
mark, build, since, after = sys.argv[1], sys.argv[2], float(sys.argv[3]), sys.argv[4]
tick = os.sysconf("SC_CLK_TCK")
mine = {os.getpid(), os.getppid()}
left = {}
for name in os.listdir("/proc"):
    if not name.isdigit() or int(name) in mine:
        continue
    try:
        stat = open(f"/proc/{name}/stat").read()
        fields = stat[stat.rindex(")") + 2:].split()
        args = open(f"/proc/{name}/cmdline", "rb").read().replace(b"\0", b" ").decode(errors="replace")
    except (OSError, ValueError):
        continue
    if fields[0] in "ZX" or int(fields[19]) / tick < since:
        continue
    try:
        marked = f"BREVOLIN_TEST_RUN={mark}".encode() in open(f"/proc/{name}/environ", "rb").read().split(b"\0")
    except OSError:
        marked = build in args or "/tmp/brevolin-" in args
    if marked:
        left[int(name)] = args.strip() or stat[stat.index("(") : stat.rindex(")") + 1]
for pid in left:
    try:
        os.kill(pid, signal.SIGKILL)
    except OSError:
        pass
for pid, args in sorted(left.items()):
    print(f"left running {after}: {pid} {args[:200]}")
sys.exit(1 if left else 0)
PY
    return 1
  fi
}

status=0
ctest --preset asan -j "$jobs" || status=$?
nothing_left "after the ASan tests" || status=1
[[ $status == 0 ]]

# The tests that run the program's threads again under ThreadSanitizer (system libraries are
# suppressed in tests/tsan.supp). Its fixed memory layout needs address randomisation off on
# kernels that randomise more bits than it expects.
tsan_targets=(brevolin bridge_test program_test desktop_host_test)
tsan_tests='^(Bridge|Program|DesktopHostTest)\.'
scripts/build.sh tsan "${tsan_targets[@]}"
setarch "$(uname -m)" -R ctest --preset tsan -j "$jobs" -R "$tsan_tests" || status=$?
nothing_left "after the ThreadSanitizer tests" || status=1
[[ $status == 0 ]]

# The bridge attacked by another local user while the page uses it; acting as that user needs
# root, and the script says what it skips without.
python3 tests/integration/attack.py build/asan/brevolin || status=$?
nothing_left "after the attack" || status=1
[[ $status == 0 ]]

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
nothing_left "at the end"
