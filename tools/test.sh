#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every
# test: the field and frame-loop unit tests, the real-window and still tests
# on private X servers, the field tests again under AddressSanitizer and
# UBSan, and the Debian package built, installed, run and removed.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/packages.sh
need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" clang-format
jobs=$(nproc)

find field app still tests bench -name '*.cpp' -o -name '*.h' |
  xargs clang-format --dry-run --Werror

cmake -S . -B build-test -DORBELANE_WERROR=ON >/dev/null
cmake --build build-test -j"$jobs"
# The window tests watch real time; give them room.
ctest --test-dir build-test --output-on-failure -j"$jobs" -LE window
ctest --test-dir build-test --output-on-failure -j2 -L window

cmake -S . -B build-sanitize -DORBELANE_WERROR=ON -DORBELANE_SANITIZE=ON \
  >/dev/null
cmake --build build-sanitize -j"$jobs" --target field_test
ctest --test-dir build-sanitize --output-on-failure -j"$jobs" -L field

bash tools/package-test.sh
