#!/usr/bin/env bash
# Installs the Debian packages Brevolin needs to build, run and test.
# Runs apt-get update once, and only when something is missing.
#   scripts/deps.sh             build and run (desktop host included), the unit-test libraries
#   scripts/deps.sh --test      that and what the whole test suite drives
#   scripts/deps.sh --headless  only what the web host needs: no GTK, no WebKitGTK, no tests
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  nlohmann-json3-dev libsimdjson-dev libsoup-3.0-dev libbrotli-dev libsodium-dev
  libcurl4-openssl-dev zlib1g-dev libssl-dev libglib2.0-dev libgdk-pixbuf-2.0-dev libpulse-dev
  librsvg2-common pci.ids
)
if [[ "${1:-}" != "--headless" ]]; then
  PACKAGES+=(clang brotli libgtk-3-dev libwebkit2gtk-4.1-dev libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev)
fi
# Node.js may come from elsewhere with npm inside it; Debian's npm conflicts with that.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  PACKAGES+=(nodejs npm)
fi
if [[ "${1:-}" == "--test" ]]; then
  # haskell-gtk-sni-tray-utils brings gtk-sni-tray-standalone, a third status bar the real-panels
  # test drives beside Xfce's and LXQt's, and so is MATE's panel with the Ayatana indicators (the
  # applet and the service that hosts the items) and with its own notification area; mate-themes
  # brings MATE's themes, dark ones among them. x11-apps brings xwd for the window-cost bench.
  # Metacity weighs a window's request for the focus by its
  # time, and zenity is another GTK program to take the focus from.
  PACKAGES+=(chromium xvfb xauth x11-utils xdotool dbus dbus-x11 pulseaudio pulseaudio-utils procps python3 libclang-rt-14-dev faketime
    xfce4-panel lxqt-panel haskell-gtk-sni-tray-utils mate-panel mate-indicator-applet ayatana-indicator-application mate-themes x11-apps openbox metacity zenity dunst desktop-file-utils appstream minisign openssl clang-format)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]} == 0)); then
  exit 0
fi

SUDO=""
if [[ $(id -u) -ne 0 ]]; then
  SUDO="sudo"
fi
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
