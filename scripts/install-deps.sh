#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Quick when everything is already there: apt is only asked for what is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  # The compiler cache of scripts/build.sh: a machine that has built these sources before
  # compiles only what changed.
  ccache
  qt6-base-dev qt6-base-dev-tools qt6-websockets-dev qt6-svg-dev qt6-multimedia-dev qt6-httpserver-dev
  qt6-tools-dev qt6-l10n-tools libqt6svg6 qt6-qpa-plugins
  qcoro-qt6-dev qtkeychain-qt6-dev
  libsqlite3-dev libmpv-dev libqrencode-dev libzip-dev libpulse-dev
  libgl-dev libxkbcommon-dev libxcb1-dev
  pulseaudio xvfb xauth xdotool dbus dbus-x11 gnome-keyring
  # Decodes the QR codes the share page draws, in its tests.
  zbar-tools
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  fonts-noto-cjk fonts-dejavu-core
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev wine wine64
  # Signs the Windows updater's test fixtures (openssl makes their certificates).
  osslsigncode openssl
  pulseaudio-utils python3
  # Short test videos and HLS streams for the players, made at build time.
  ffmpeg
  # The LiveKit-protocol media client (libwebrtc, the signalling schema) and its Go test server.
  libtgowt-dev protobuf-compiler libprotobuf-dev nodejs
  golang-go golang-github-pion-webrtc.v3-dev golang-github-gorilla-websocket-dev
  golang-google-protobuf-dev golang-github-golang-jwt-jwt-dev
  # The browser peer of the media interop test: the LiveKit JavaScript client in headless Chromium.
  chromium
)
# Some nodejs builds carry npm themselves and conflict with Debian's npm package.
command -v npm >/dev/null || PACKAGES+=(npm)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
