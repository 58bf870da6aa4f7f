#!/usr/bin/env bash
# Installs what is needed, configures, builds and runs the whole test suite.
#   scripts/test.sh                 normal build in build/
#   scripts/test.sh --sanitize      AddressSanitizer + UBSan build in build-asan/
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
# The suite runs no benchmark: none is built here (cmake -DFONDO_BUILD_BENCH=ON
# builds them). The sanitizer build keeps line tables only (-g1), enough
# for its reports.
# The optimised build keeps line tables only too: nothing in the suite reads
# more of the debug information.
dir=build
flags=(-DFONDO_BUILD_BENCH=OFF "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-asan
  flags=(-DFONDO_SANITIZE=ON -DFONDO_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1)
fi
# Ninja for a new build folder (less overhead a step than make); a folder
# configured before keeps its generator.
[ -f "$dir/CMakeCache.txt" ] || flags+=(-G Ninja)
jobs=$(nproc)
cmake -S . -B "$dir" "${flags[@]}"
cmake --build "$dir" -j "$jobs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$dir" && ctest --output-on-failure --timeout 300 -j "$jobs"
