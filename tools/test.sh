#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every
# test: the field, frame-loop and option unit tests, the real-window, saver
# and still tests on private X servers (the saver under XScreenSaver too),
# orbelane-wallpaper under headless sway (and mutter), the field tests again
# under AddressSanitizer and UBSan, and the Debian package built, installed,
# run and removed; and the web page built with emscripten and compared in
# Chromium and Firefox with orbelane-still.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/common.sh
need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" clang-format \
  "${WEB_PACKAGES[@]}"
need_bare_packages "${SCREENSAVER_PACKAGES[@]}" ||
  echo "XScreenSaver could not be installed: its test will be skipped" >&2
need_bare_packages "${WAYLAND_TEST_PACKAGES[@]}"
need_bare_packages "${NO_LAYER_SHELL_PACKAGES[@]}" ||
  echo "mutter could not be installed: the wallpaper's no-layer-shell case will be skipped" >&2
jobs=$(nproc)

# Every C++ file git knows, in whatever folder it is.
git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
shellcheck -x tools/*.sh .ci/run

cmake -S . -B build-test -DORBELANE_WERROR=ON >/dev/null
cmake --build build-test -j"$jobs"
# The window tests watch real time; give them room.
ctest --test-dir build-test --output-on-failure -j"$jobs" -LE 'window|wayland'
ctest --test-dir build-test --output-on-failure -j3 -L window

cmake -S . -B build-sanitize -DORBELANE_WERROR=ON -DORBELANE_SANITIZE=ON \
  >/dev/null
cmake --build build-sanitize -j"$jobs" --target field_test
ctest --test-dir build-sanitize --output-on-failure -j"$jobs" -L field

bash tools/web.sh -DORBELANE_WERROR=ON
python3 tests/web_page_test.py --page build-web/page/orbelane.html \
  --still build-test/orbelane-still
# The wallpaper on headless sway and mutter, a compositor for each test.
ctest --test-dir build-test --output-on-failure -j4 -L wayland

bash tools/package-test.sh
