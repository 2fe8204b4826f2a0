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

# The install makes the prefix when it is missing (and notes it made it): what must be writable
# is the nearest folder that is there.
SUDO=""
there="$prefix"
while [[ ! -e "$there" ]]; do there="$(dirname -- "$there")"; done
if [[ ! -w "$there" && $(id -u) -ne 0 ]]; then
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
# The desktop's menu lists what lies in the folders of its data path.
data_home="${XDG_DATA_HOME:-}"
[[ "$data_home" == /* ]] || data_home="$HOME/.local/share"
in_menu=no
IFS=: read -ra data_dirs <<<"$data_home:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
for dir in "${data_dirs[@]}"; do
  [[ "$dir" == /* && "$(realpath -m -- "$dir")" == "$prefix/share" ]] && in_menu=yes
done
case ":$PATH:" in
  *":$prefix/bin:"*) ;;
  *) if [[ $in_menu == yes ]]; then
       echo "($prefix/bin is not on your PATH; the desktop's menu lists Brevolin all the same.)"
     else
       echo "($prefix/bin is not on your PATH.)"
     fi ;;
esac
