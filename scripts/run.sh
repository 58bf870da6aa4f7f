#!/usr/bin/env bash
# Installs what is needed, builds the program and starts it with the default
# data folder (the per-user application-data folder). Arguments are passed
# on to the program (--workdir <folder>, --d).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
cmake -S . -B build
cmake --build build -j "$(nproc)" --target fondolino
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display is available. Run the program under Xvfb instead:" >&2
  echo "  xvfb-run -a -s \"-screen 0 1280x1024x24\" build/bin/fondolino" >&2
  exit 1
fi
exec build/bin/fondolino "$@"
