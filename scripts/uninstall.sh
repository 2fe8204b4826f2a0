#!/usr/bin/env bash
# Removes what scripts/install.sh (or cmake --install) put into a prefix, by the list the install
# left in lib/brevolin/installed-files.txt; settings and history stay.
#   scripts/uninstall.sh [--prefix DIR]        (default ~/.local)
set -euo pipefail

prefix="$HOME/.local"
while (($#)); do
  case "$1" in
    --prefix) prefix="${2:?--prefix needs a folder}"; shift 2 ;;
    --prefix=*) prefix="${1#--prefix=}"; shift ;;
    *) echo "usage: scripts/uninstall.sh [--prefix DIR]" >&2; exit 2 ;;
  esac
done
prefix="$(realpath -m -- "$prefix")"
list="$prefix/lib/brevolin/installed-files.txt"
if [[ ! -f "$list" ]]; then
  echo "Brevolin is not installed in $prefix (there is no $list)." >&2
  exit 1
fi

SUDO=""
if [[ ! -w "$prefix/lib/brevolin" && $(id -u) -ne 0 ]]; then
  SUDO="sudo"
fi
removed=0
mapfile -t files <"$list"
for rel in "${files[@]}"; do
  [[ -z "$rel" ]] && continue
  # Only paths inside the prefix: a damaged list must not reach anything else.
  if [[ "$rel" == /* || "/$rel/" == */../* ]]; then
    echo "skipped $rel: not a path inside $prefix" >&2
    continue
  fi
  path="$prefix/$rel"
  if [[ -f "$path" || -L "$path" ]]; then
    $SUDO rm -f -- "$path"
    removed=$((removed + 1))
  fi
done
$SUDO rmdir -- "$prefix/lib/brevolin" 2>/dev/null || true
echo "Removed Brevolin from $prefix ($removed files)."

config="${XDG_CONFIG_HOME:-}"
[[ "$config" == /* ]] || config="$HOME/.config"
entry="$config/autostart/app.brevolin.desktop"
if [[ -f "$entry" ]] && grep -qF "$prefix/bin/brevolin" "$entry"; then
  echo "Brevolin was set to open at login; remove $entry so the desktop stops trying."
fi
