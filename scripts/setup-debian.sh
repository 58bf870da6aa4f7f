#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the program need.
# Run as root (or with sudo available). Skips what is already installed.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config git lld
  qtbase5-dev qtbase5-dev-tools qttools5-dev-tools qttranslations5-l10n
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libsqlite3-dev python3 python3-dbfread libdbd-xbase-perl
  xvfb xauth xdotool imagemagick x11-utils
  openbox  # the window manager some focus tests run under
  strace  # bench_postings --judge counts system calls with it
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
