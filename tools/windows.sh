#!/usr/bin/env bash
# Cross-builds orbelane.scr, the Windows screensaver, with Debian's
# MinGW-w64 into build-windows/, with its installer (NSIS) and its zip
# (installs the compiler and NSIS when missing). Extra
# arguments go to CMake's configure step, such as -DORBELANE_WERROR=ON.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/common.sh
need_bare_packages "${WINDOWS_BUILD_PACKAGES[@]}"
cmake -S windows -B build-windows \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/windows/mingw-w64.cmake" "$@" >/dev/null
cmake --build build-windows -j"$(nproc)"
printf '%s\n' build-windows/orbelane.scr build-windows/orbelane-setup.exe \
  build-windows/orbelane-windows.zip
