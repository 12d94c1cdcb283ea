#!/usr/bin/env bash
# Runs orbelane-still under address-space limits (ulimit -v) from 0.5 to
# 4 GB in steps of 0.1 GB, a few times each, with a PNG and optionally a
# film, at 1024x768 or another size; or orbelane-saver on the root window of
# a private 1024x768 X server from 150 MB to 1 GB in steps of 10 MB, or
# orbelane-wallpaper on a headless sway of the size given (each run a sway
# of its own) from 150 to 600 MB in steps of 2 MB, each
# run stopped with SIGTERM after 3 s. Each run must draw the picture
# (status 0, nothing said) or say in one line that the limit is too small
# (status 1): fails on any death by a signal, any other status or any other
# output, and on a temporary file left behind. CPU-heavy: run it alone.
#   tools/memory-sweep.sh [RUNS] [--film | --saver | --wallpaper]
#                         [WIDTHxHEIGHT]
set -euo pipefail
runs=${1:-3}
mode=
size=1024x768
if ! [[ "$runs" =~ ^[0-9]+$ ]] || [ "$runs" -lt 1 ]; then
  echo "memory-sweep: RUNS must be a whole number above 0" >&2
  exit 2
fi
for arg in "${@:2}"; do
  case "$arg" in
  --film | --saver | --wallpaper) mode=$arg ;;
  [0-9]*x[0-9]*) size=$arg ;;
  *)
    echo "memory-sweep: unknown argument $arg (--film, --saver," \
      "--wallpaper or WIDTHxHEIGHT)" >&2
    exit 2
    ;;
  esac
done
if [ "$mode" = --saver ] && [ "$size" != 1024x768 ]; then
  echo "memory-sweep: the saver runs on a 1024x768 screen only" >&2
  exit 2
fi
cd "$(dirname "$0")/.."
. tools/common.sh
need_packages "${BUILD_PACKAGES[@]}"
[ "$mode" = --saver ] && need_packages xvfb
[ "$mode" = --wallpaper ] && need_bare_packages "${WAYLAND_TEST_PACKAGES[@]}"

program=orbelane-still
[ "$mode" = --saver ] && program=orbelane-saver
[ "$mode" = --wallpaper ] && program=orbelane-wallpaper
cmake -S . -B build-sweep -DORBELANE_TESTS=OFF -DCMAKE_BUILD_TYPE=Release \
  >/dev/null
cmake --build build-sweep -j2 --target "$program" >/dev/null
binary=$PWD/build-sweep/$program

scratch=$(mktemp -d)
XVFB_PID="" SWAY_PID="" SWAY_RUNTIME=""
trap '[ -z "$XVFB_PID" ] || kill "$XVFB_PID"
  [ -z "$SWAY_PID" ] || kill "$SWAY_PID"
  rm -rf "$scratch" "$SWAY_RUNTIME"' EXIT
if [ "$mode" = --saver ]; then
  start_xvfb 1024x768
  export DISPLAY=$XVFB_DISPLAY
  limits=$(seq 150 10 1000)
elif [ "$mode" = --wallpaper ]; then
  limits=$(seq 150 2 600)
else
  limits=$(seq 500 100 4000)
fi
drawn=0 refused=0 bad=0 total=0
for megabytes in $limits; do
  kib=$((megabytes * 1024))
  for run in $(seq "$runs"); do
    total=$((total + 1))
    status=0
    if [ "$mode" = --wallpaper ]; then
      # A sway of its own each run: one sway through hundreds of clients
      # has crashed by itself.
      start_sway "$size"
      (ulimit -v "$kib" && XDG_RUNTIME_DIR=$SWAY_RUNTIME \
        WAYLAND_DISPLAY=$SWAY_DISPLAY exec "$binary" --ticks 30) \
        >"$scratch/out" 2>"$scratch/err" &
      wallpaper=$!
      sleep 3
      kill -TERM "$wallpaper" 2>/dev/null || true
      await_end "$wallpaper" 10 "orbelane-wallpaper after SIGTERM" ||
        STATUS=137
      status=$STATUS
      kill "$SWAY_PID" 2>/dev/null || true
      wait "$SWAY_PID" 2>/dev/null || true
      rm -rf "$SWAY_RUNTIME"
      SWAY_PID="" SWAY_RUNTIME=""
    elif [ "$mode" = --saver ]; then
      (ulimit -v "$kib" && exec "$binary" --root) \
        >"$scratch/out" 2>"$scratch/err" &
      saver=$!
      for _ in $(seq 30); do
        kill -0 "$saver" 2>/dev/null || break
        sleep 0.1
      done
      kill -TERM "$saver" 2>/dev/null || true
      await_end "$saver" 10 "orbelane-saver after SIGTERM" || STATUS=137
      status=$STATUS
    else
      args=(--ticks 100 --size "$size" --output "$scratch/out.png")
      [ "$mode" = --film ] && args+=(--film "$scratch/out.mp4")
      (ulimit -v "$kib" && exec "$binary" "${args[@]}") \
        >"$scratch/out" 2>"$scratch/err" || status=$?
    fi
    lines=$(wc -l <"$scratch/err")
    left=$(find "$scratch" -name '.orbelane-still-*' | wc -l)
    if [ "$left" -ne 0 ]; then
      bad=$((bad + 1))
      echo "$megabytes MB, run $run: status $status, a temporary file left" \
        "behind"
      find "$scratch" -name '.orbelane-still-*' -delete
    elif [ "$status" -eq 0 ] && [ "$lines" -eq 0 ]; then
      drawn=$((drawn + 1))
    elif [ "$status" -eq 1 ] && [ "$lines" -eq 1 ] &&
      grep -q "^$program: .* under a memory limit of " "$scratch/err"; then
      refused=$((refused + 1))
    else
      bad=$((bad + 1))
      echo "$megabytes MB, run $run: status $status" \
        "$(head -c 300 "$scratch/err")"
    fi
    rm -f "$scratch/out.png" "$scratch/out.mp4"
  done
done
echo "memory sweep of $program ${mode:-(PNG)} at $size: $drawn drawn," \
  "$refused refused in one line, $bad otherwise (of $total runs)"
[ "$bad" -eq 0 ]
