#!/usr/bin/env bash
# Installs what is missing, builds a release for the prefix and installs it there.
#   scripts/install.sh [--prefix DIR] [--headless]
# The prefix defaults to ~/.local (bin/brevolin, lib/brevolin/, share/…). --headless builds
# without the desktop host and needs neither GTK nor WebKitGTK: Brevolin then serves its window
# to a browser. scripts/uninstall.sh removes what this put.
set -euo pipefail
cd "$(dirname "$0")/.."

prefix="$HOME/.local"
headless=OFF
while (($#)); do
  case "$1" in
    --prefix) prefix="${2:?--prefix needs a folder}"; shift 2 ;;
    --prefix=*) prefix="${1#--prefix=}"; shift ;;
    --headless) headless=ON; shift ;;
    *) echo "usage: scripts/install.sh [--prefix DIR] [--headless]" >&2; exit 2 ;;
  esac
done
# The program keeps the prefix it was built for: "installed" means running from there.
prefix="$(realpath -m -- "$prefix")"

if [[ $headless == ON ]]; then scripts/deps.sh --headless; else scripts/deps.sh; fi
desktop=ON
[[ $headless == ON ]] && desktop=OFF
cmake --preset release -DCMAKE_INSTALL_PREFIX="$prefix" -DBREVOLIN_DESKTOP="$desktop" >/dev/null
cmake --build --preset release -j "${BREVOLIN_JOBS:-$(nproc)}"

SUDO=""
mkdir -p "$prefix" 2>/dev/null || true
if [[ ! -w "$prefix" && $(id -u) -ne 0 ]]; then
  SUDO="sudo"
fi
list="$prefix/lib/brevolin/installed-files.txt"
previous=""
[[ -f "$list" ]] && previous="$(cat "$list")"
$SUDO cmake --install build/release >/dev/null
# Files of an earlier install that this one no longer has (the desktop module of a desktop build
# replaced by a headless one) go, so the list stays the whole of what is there.
if [[ -n "$previous" ]]; then
  comm -23 <(sort <<<"$previous") <(sort "$list") | while IFS= read -r rel; do
    [[ -z "$rel" || "$rel" == /* || "/$rel/" == */../* ]] && continue
    $SUDO rm -f -- "$prefix/$rel"
  done
fi
echo "Brevolin is installed in $prefix; start it with $prefix/bin/brevolin."
case ":$PATH:" in
  *":$prefix/bin:"*) ;;
  *) echo "($prefix/bin is not on your PATH; the desktop's menu lists Brevolin all the same.)" ;;
esac
