#!/usr/bin/env bash
# Runs the real program on a private X server for a while (default ten
# minutes) under a stream of other keys, clicks and resizes, sampling its
# resident memory and CPU time. Fails if it dies, if its memory grows past a
# small bound after the first minute, or if q then fails to end it with 0.
#   tools/soak.sh [MINUTES]
set -euo pipefail
minutes=${1:-10}
if ! [[ "$minutes" =~ ^[0-9]+$ ]] || [ "$minutes" -lt 2 ]; then
  echo "soak: MINUTES must be a whole number of at least 2" >&2
  exit 2
fi
# Growth allowed past the highest resident memory of the first minute, in
# which the window has already been resized many times (its buffers follow
# its size).
bound_kib=$((8 * 1024))
cd "$(dirname "$0")/.."
. tools/common.sh
need_packages "${BUILD_PACKAGES[@]}" xvfb xdotool

cmake -S . -B build-soak -DORBELANE_TESTS=OFF -DCMAKE_BUILD_TYPE=Release \
  >/dev/null
cmake --build build-soak -j"$(nproc)" --target orbelane tick_counter \
  >/dev/null

scratch=$(mktemp -d)
xvfb="" program=""
cleanup() {
  for pid in $program $xvfb; do
    kill "$pid" 2>/dev/null || true
  done
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "soak: FAILED: $*" >&2; exit 1; }

start_xvfb 1920x1080 || fail "Xvfb did not start"
xvfb=$XVFB_PID
export DISPLAY=$XVFB_DISPLAY

ORBELANE_TICK_FILE=$scratch/ticks \
  LD_PRELOAD=$PWD/build-soak/bench/libtick_counter.so \
  LIBGL_ALWAYS_SOFTWARE=1 build-soak/orbelane &
program=$!
window=$(timeout 10 xdotool search --sync --name '^Orbelane$' | head -1) ||
  fail "no Orbelane window"
# With no window manager, keys go where the pointer is unless the window
# holds the focus; the clicks below move the pointer all over the screen.
xdotool windowfocus --sync "$window"

rss() { awk '/^VmRSS/ {print $2}' "/proc/$program/status"; }
keys=(a space Return F1 F5 F12 Left Home Tab w 1 shift+x ctrl+c)
start=$(date +%s)
end=$((start + minutes * 60))
first_minute=0 baseline="" peak=0 samples=0
while [ "$(date +%s)" -lt "$end" ]; do
  kill -0 "$program" 2>/dev/null || fail "the program died"
  case $((RANDOM % 10)) in
    0) xdotool windowsize "$window" $((400 + RANDOM % 1500)) \
         $((300 + RANDOM % 780)) 2>/dev/null || true ;;
    1 | 2) xdotool mousemove $((RANDOM % 1920)) $((RANDOM % 1080)) \
             click $((1 + RANDOM % 3)) ;;
    *) xdotool key "${keys[RANDOM % ${#keys[@]}]}" ;;
  esac
  now=$(rss)
  samples=$((samples + 1))
  if [ -z "$baseline" ]; then
    [ "$now" -gt "$first_minute" ] && first_minute=$now
    [ "$(date +%s)" -ge $((start + 60)) ] && baseline=$first_minute
  fi
  [ "$now" -gt "$peak" ] && peak=$now
  if [ -n "$baseline" ] && [ "$now" -gt $((baseline + bound_kib)) ]; then
    fail "resident memory grew from $baseline KiB to $now KiB"
  fi
  sleep 0.2
done
final=$(rss)
cpu=$(cpu_ticks "$program")
elapsed=$(($(date +%s) - start))

xdotool windowfocus --sync "$window" key q
for _ in $(seq 100); do
  kill -0 "$program" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$program" 2>/dev/null && fail "q did not end it within 10 s"
status=0
wait "$program" || status=$?
program=""
[ "$status" -eq 0 ] || fail "q ended it with status $status"
ticks=$(cat "$scratch/ticks")
hz=$(getconf CLK_TCK)
awk -v t="$ticks" -v e="$elapsed" -v c="$cpu" -v hz="$hz" -v p="$peak" \
  -v f="$final" -v b="$baseline" -v s="$samples" 'BEGIN {
  printf "soak: %d s, %d inputs and samples; passed\n", e, s
  printf "resident memory: at most %d KiB in the first minute, peak %d KiB, final %d KiB\n", b, p, f
  printf "CPU: %.3f s per second of animation\n", c / hz / e
  printf "ticks: %d, %.1f per second\n", t, t / e
}'
