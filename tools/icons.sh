#!/usr/bin/env bash
# Makes the desktop icons with orbelane-still: the drawing itself, at each
# size after as many ticks as keep it neither bare nor black there.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/common.sh
need_packages "${BUILD_PACKAGES[@]}"
cmake -S . -B build-run -DORBELANE_TESTS=OFF >/dev/null
cmake --build build-run -j"$(nproc)" --target orbelane-still >/dev/null
for size_ticks in 48:600 128:1000 256:3000; do
  size=${size_ticks%:*} ticks=${size_ticks#*:}
  build-run/orbelane-still --size "${size}x$size" --ticks "$ticks" \
    --output "data/icons/orbelane-$size.png"
done
