#!/usr/bin/env bash
# Removes what scripts/install.sh (or cmake --install) put into a prefix, by the lists the install
# left in lib/brevolin/ (its files, and the folders it made, which go once empty), and the
# opening-at-login entry of that copy; settings and history stay.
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
# Only paths inside the prefix: a damaged list must not reach anything else.
inside() {
  if [[ "$1" == /* || "/$1/" == */../* ]]; then
    echo "skipped $1: not a path inside $prefix" >&2
    return 1
  fi
}
removed=0
mapfile -t files <"$list"
folders=()
[[ -f "$prefix/lib/brevolin/installed-folders.txt" ]] &&
  mapfile -t folders <"$prefix/lib/brevolin/installed-folders.txt"
for rel in "${files[@]}"; do
  [[ -z "$rel" ]] && continue
  inside "$rel" || continue
  path="$prefix/$rel"
  if [[ -f "$path" || -L "$path" ]]; then
    $SUDO rm -f -- "$path"
    removed=$((removed + 1))
  fi
done
# The folders the install made, deepest first, each only once nothing else is in it.
while IFS= read -r rel; do
  [[ -z "$rel" || "$rel" == . ]] && continue
  inside "$rel" || continue
  $SUDO rmdir -- "$prefix/$rel" 2>/dev/null || true
done < <(printf '%s\n' "${folders[@]}" lib/brevolin | awk -F/ '{ print NF "\t" $0 }' | sort -rn |
  cut -f2-)
# The prefix last, when the install made it.
for rel in "${folders[@]}"; do
  [[ "$rel" == . ]] && { $SUDO rmdir -- "$prefix" 2>/dev/null || true; }
done
echo "Removed Brevolin from $prefix ($removed files)."

# The Exec line the program writes for a copy at $1: double-quoted with ", `, $ and \ escaped,
# then the entry's own escaping (\ doubled, % doubled).
exec_line() {
  local q=$1
  q=${q//\\/\\\\}
  q=${q//\"/\\\"}
  q=${q//\`/\\\`}
  q=${q//\$/\\\$}
  q="\"$q\""
  q=${q//\\/\\\\}
  q=${q//%/%%}
  printf 'Exec=%s --login' "$q"
}
# Opening at login of the copy just removed would start a missing program at the next login.
config="${XDG_CONFIG_HOME:-}"
[[ "$config" == /* ]] || config="$HOME/.config"
entry="$config/autostart/app.brevolin.desktop"
if [[ -f "$entry" ]] && grep -qxF -- "$(exec_line "$prefix/bin/brevolin")" "$entry"; then
  rm -f -- "$entry"
  echo "Brevolin no longer opens at login (removed $entry)."
fi
