#!/usr/bin/env bash
# Installs what is missing, builds Orbelane and runs it full screen.
set -euo pipefail
here=$PWD
cd "$(dirname "$0")/.."
. tools/common.sh
need_packages "${BUILD_PACKAGES[@]}"
cmake -S . -B build-run -DORBELANE_TESTS=OFF -DORBELANE_BENCHMARKS=OFF >/dev/null
cmake --build build-run -j"$(nproc)" >/dev/null
if [ -z "${DISPLAY:-}" ]; then
  # No screen here: render the picture to a file instead.
  build-run/orbelane-still --output "$here/orbelane.png"
  echo "No display to open a window on (DISPLAY is not set): the picture" \
    "is in $here/orbelane.png" >&2
  exit 0
fi
exec build-run/orbelane "$@"
