#!/usr/bin/env bash
# How much of one core the window program and the saver take at 1920x1080
# on Mesa's software renderer: each runs alone on a private Xvfb for a while
# (default 60 s, after 5 s to settle), and its CPU time is read from /proc.
#   tools/cpu.sh [SECONDS]
set -euo pipefail
seconds=${1:-60}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 5 ]; then
  echo "cpu: SECONDS must be a whole number of at least 5" >&2
  exit 2
fi
cd "$(dirname "$0")/.."
. tools/common.sh
need_packages "${BUILD_PACKAGES[@]}" xvfb
cmake -S . -B build-soak -DORBELANE_TESTS=OFF -DCMAKE_BUILD_TYPE=Release \
  >/dev/null
cmake --build build-soak -j"$(nproc)" --target orbelane orbelane-saver \
  >/dev/null

XVFB_PID="" program=""
cleanup() {
  for pid in $program $XVFB_PID; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT
start_xvfb 1920x1080 || exit 1
hz=$(getconf CLK_TCK)
measure() {
  local name=$1
  shift
  DISPLAY=$XVFB_DISPLAY LIBGL_ALWAYS_SOFTWARE=1 "$@" >/dev/null 2>&1 &
  program=$!
  sleep 5
  local before after
  before=$(cpu_ticks "$program")
  sleep "$seconds"
  after=$(cpu_ticks "$program")
  kill "$program"
  wait "$program" 2>/dev/null || true
  program=""
  awk -v n="$name" -v t=$((after - before)) -v hz="$hz" -v s="$seconds" \
    'BEGIN { printf "%-32s %5.1f %% of one core\n", n, 100 * t / hz / s }'
}

echo "1920x1080, llvmpipe, ${seconds} s each"
measure "orbelane (full screen)" build-soak/orbelane
measure "orbelane-saver --root" build-soak/orbelane-saver --root
# As the saver would be with llvmpipe's own default, a thread a core.
measure "orbelane-saver, a thread a core" env LP_NUM_THREADS="$(nproc)" \
  build-soak/orbelane-saver --root
