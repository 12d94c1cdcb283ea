#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every
# test: the field, frame-loop and option unit tests, the real-window, saver
# and still tests on private X servers (the saver under XScreenSaver too),
# orbelane-wallpaper under headless sway, phoc and KWin (and mutter),
# orbelane.scr cross-built and run under Wine, the field tests again under
# AddressSanitizer and UBSan (and with two fields on two threads under
# ThreadSanitizer), and the Debian package built, installed, run
# and removed; and the web page built with emscripten and compared in
# Chromium and Firefox with orbelane-still.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/common.sh

# The whole run, installs included, ends within this many minutes, well
# inside the 90 a CI run is given: each step gets what is left of it, and
# one that runs out is named. ctest is told the same moment, so a test that
# would run past it is stopped and named by ctest itself.
minutes=${ORBELANE_TEST_MINUTES:-60}
deadline=$(($(date +%s) + minutes * 60))
stop_time=$(date -d "@$deadline" +%H:%M:%S)
step() {
  local name=$1 left status=0
  shift
  left=$((deadline - $(date +%s)))
  if [ "$left" -le 0 ]; then
    echo "tools/test.sh: no time left for $name (the whole run has" \
      "$minutes minutes)" >&2
    exit 1
  fi
  timeout --kill-after=30 "$left" "$@" || status=$?
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "tools/test.sh: $name ran out of time (the whole run has" \
      "$minutes minutes)" >&2
    exit 1
  fi
  return "$status"
}
# Tests without a time-out of their own get this many seconds.
ctest_in() {
  local tree=$1
  shift
  step "ctest $*" ctest --test-dir "$tree" --output-on-failure \
    --timeout 300 --stop-time "$stop_time" "$@"
}
# shellcheck disable=SC2016 # expanded by the shell that step starts
step "installing packages" bash -c '. tools/common.sh && need_test_packages'

jobs=$(nproc)
# The programs run here ask the system bus about the battery; the tests start
# a bus of their own where they need one, and never ask the machine's.
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/orbelane-no-bus

# Every C++ file git knows, in whatever folder it is.
git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
shellcheck -x tools/*.sh tests/*.sh .ci/run saver/orbelane-add-to-xscreensaver

cmake -S . -B build-test -DORBELANE_WERROR=ON >/dev/null
step "the build" cmake --build build-test -j"$jobs"
# The window tests watch real time; give them room.
ctest_in build-test -j"$jobs" -LE 'window|wayland'
ctest_in build-test -j3 -L '^window$'

# orbelane.scr cross-built with MinGW-w64, and run under Wine (its tests are
# skipped, saying so, where Wine could not be installed).
step "the Windows build" bash tools/windows.sh -DORBELANE_WERROR=ON
ctest_in build-test -L windows

cmake -S . -B build-sanitize -DORBELANE_WERROR=ON -DORBELANE_SANITIZE=ON \
  >/dev/null
step "the sanitizer build" cmake --build build-sanitize -j"$jobs" \
  --target field_test
ctest_in build-sanitize -j"$jobs" -L field

# Two fields on two threads, and the field's own tests, under
# ThreadSanitizer: any state the fields share is named.
cmake -S . -B build-threads -DORBELANE_WERROR=ON \
  -DORBELANE_SANITIZE_THREADS=ON >/dev/null
step "the thread sanitizer build" cmake --build build-threads -j"$jobs" \
  --target field_test fields_on_threads_test
TSAN_OPTIONS="suppressions=$PWD/tests/thread_sanitizer.supp" \
  ctest_in build-threads -j"$jobs" -L field

step "the web page's build" bash tools/web.sh -DORBELANE_WERROR=ON
step "the web page test" python3 tests/web_page_test.py \
  --page build-web/page/orbelane.html --still build-test/orbelane-still
# The wallpaper on headless sway and mutter, a compositor for each test.
ctest_in build-test -j4 -L wayland

step "the package test" bash tools/package-test.sh
