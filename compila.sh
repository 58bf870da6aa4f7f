#!/usr/bin/env bash
# Builds an external module from its source in the working folder:
#   ./compila.sh <name>      compiles <name>.kzr (C++) into <program folder>/zmo/<name>.zmo
# The program folder is FONDO_PROGRAM_DIR (the program sets it when it runs
# this script in developer mode), else ./build/bin beside this script. The
# program's headers are found beside this script (or in FONDO_SOURCE_DIR),
# its libraries in the program folder (or in FONDO_LIB_DIR).
# The new module is written to a temporary file and renamed into place, so a
# module the program has loaded is never overwritten in place.
set -euo pipefail

name="${1:-}"
if [[ ! "$name" =~ ^[A-Za-z0-9_]+$ ]]; then
  echo "compila.sh: the module name must be letters, digits and _" >&2
  exit 2
fi
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
src_dir="${FONDO_SOURCE_DIR:-$here}"
bin_dir="${FONDO_PROGRAM_DIR:-$here/build/bin}"
lib_dir="${FONDO_LIB_DIR:-$bin_dir}"
source_file="$name.kzr"
[ -f "$source_file" ] || { echo "compila.sh: $source_file not found" >&2; exit 1; }
[ -f "$src_dir/app/zmo-api.h" ] || { echo "compila.sh: program headers not found in $src_dir" >&2; exit 1; }

mkdir -p "$bin_dir/zmo"
out="$bin_dir/zmo/$name.zmo"
tmp="$(mktemp "$bin_dir/zmo/.$name.zmo.XXXXXX")"
trap 'rm -f "$tmp"' EXIT

# shellcheck disable=SC2046
${CXX:-g++} -std=c++17 -fPIC -shared -O1 -Wall -Wextra -x c++ "$source_file" -x none \
  -I"$src_dir" $(pkg-config --cflags Qt5Widgets Qt5Network) \
  -L"$lib_dir" -lfondoapp -lfondowidgets -lzbt -lq7ndbf -lq7engine -lkvx -lfondoresources -lq7platform \
  $(pkg-config --libs Qt5Widgets Qt5Network) \
  -Wl,-rpath,'$ORIGIN/..' -o "$tmp"
chmod 0755 "$tmp"
mv -f "$tmp" "$out"
trap - EXIT
