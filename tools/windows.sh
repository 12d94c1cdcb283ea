#!/usr/bin/env bash
# Cross-builds orbelane.scr, the Windows screensaver, with Debian's
# MinGW-w64 into build-windows/ (installs the compiler when missing). Extra
# arguments go to CMake's configure step, such as -DORBELANE_WERROR=ON.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/common.sh
need_bare_packages "${WINDOWS_BUILD_PACKAGES[@]}"
cmake -S windows -B build-windows \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/windows/mingw-w64.cmake" "$@" >/dev/null
cmake --build build-windows -j"$(nproc)"
echo "build-windows/orbelane.scr"
