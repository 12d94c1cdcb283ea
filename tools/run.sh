#!/usr/bin/env bash
# Installs what is missing, builds Orbelane and runs it full screen.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/packages.sh
need_packages "${BUILD_PACKAGES[@]}"
cmake -S . -B build -DORBELANE_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" >/dev/null
if [ -z "${DISPLAY:-}" ]; then
  echo "orbelane: no display to open a window on (DISPLAY is not set)" >&2
  exit 1
fi
exec build/orbelane "$@"
