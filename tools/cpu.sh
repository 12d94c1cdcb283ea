#!/usr/bin/env bash
# How much of one core the window program and the saver take at 1920x1080
# on Mesa's software renderer: each runs alone on a private Xvfb for a while
# (default 60 s, after 5 s to settle), and its CPU time is read from /proc.
# Then the saver with its X server beside the wallpaper with its compositor
# (a headless sway with its software renderer, run as an ordinary user), the
# program and its display server counted together.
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
need_bare_packages sway
cmake -S . -B build-soak -DORBELANE_TESTS=OFF -DCMAKE_BUILD_TYPE=Release \
  >/dev/null
cmake --build build-soak -j"$(nproc)" --target orbelane orbelane-saver \
  orbelane-wallpaper >/dev/null

XVFB_PID="" program="" SWAY_PID="" SWAY_RUNTIME=""
cleanup() {
  for pid in $program $SWAY_PID $XVFB_PID; do
    kill "$pid" 2>/dev/null || true
  done
  [ -z "$SWAY_RUNTIME" ] || rm -rf "$SWAY_RUNTIME"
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
  await_end "$program" 10 "$name after SIGTERM" || true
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

# measure_with_server NAME SERVER_PID COMMAND...: COMMAND's share and its
# display server's over the same seconds.
measure_with_server() {
  local name=$1 server=$2
  shift 2
  "$@" >/dev/null 2>&1 &
  program=$!
  sleep 5
  local before server_before after server_after
  before=$(cpu_ticks "$program")
  server_before=$(cpu_ticks "$server")
  sleep "$seconds"
  after=$(cpu_ticks "$program")
  server_after=$(cpu_ticks "$server")
  kill "$program"
  await_end "$program" 10 "$name after SIGTERM" || true
  program=""
  awk -v n="$name" -v p=$((after - before)) \
    -v d=$((server_after - server_before)) -v hz="$hz" -v s="$seconds" \
    'BEGIN { f = 100 / hz / s
      printf "%-32s %5.1f %% + server %5.1f %% = %5.1f %% of one core\n",
        n, p * f, d * f, (p + d) * f }'
}

echo "with the display server, 1920x1080, ${seconds} s each"
measure_with_server "orbelane-saver --root + Xvfb" "$XVFB_PID" \
  env DISPLAY="$XVFB_DISPLAY" LIBGL_ALWAYS_SOFTWARE=1 \
  build-soak/orbelane-saver --root
kill "$XVFB_PID"
await_end "$XVFB_PID" 10 "Xvfb after SIGTERM" || true
XVFB_PID=""

# Sway refuses root: start_sway runs it as an ordinary user then.
start_sway 1920x1080 || exit 1
measure_with_server "orbelane-wallpaper + sway" "$SWAY_PID" \
  env XDG_RUNTIME_DIR="$SWAY_RUNTIME" WAYLAND_DISPLAY="$SWAY_DISPLAY" \
  build-soak/orbelane-wallpaper
