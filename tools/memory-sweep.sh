#!/usr/bin/env bash
# Runs orbelane-still under address-space limits (ulimit -v) from 0.5 to
# 4 GB in steps of 0.1 GB, a few times each, with a PNG and optionally a
# film, at 1024x768 or another size. Each run must draw the picture
# (status 0) or say in one line that the limit is too small (status 1):
# fails on any death by a signal, any other status or any other output,
# and on a temporary file left behind. CPU-heavy: run it alone.
#   tools/memory-sweep.sh [RUNS] [--film] [WIDTHxHEIGHT]
set -euo pipefail
runs=${1:-3}
film=
size=1024x768
for arg in "${@:2}"; do
  case "$arg" in
  --film) film=--film ;;
  *x*) size=$arg ;;
  *)
    echo "memory-sweep: unknown argument $arg" >&2
    exit 2
    ;;
  esac
done
if ! [[ "$runs" =~ ^[0-9]+$ ]] || [ "$runs" -lt 1 ]; then
  echo "memory-sweep: RUNS must be a whole number above 0" >&2
  exit 2
fi
cd "$(dirname "$0")/.."
. tools/common.sh
need_packages "${BUILD_PACKAGES[@]}"

cmake -S . -B build-sweep -DORBELANE_TESTS=OFF -DCMAKE_BUILD_TYPE=Release \
  >/dev/null
cmake --build build-sweep -j2 --target orbelane-still >/dev/null
still=$PWD/build-sweep/orbelane-still

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
drawn=0 refused=0 bad=0
for tenths in $(seq 5 40); do
  kib=$((tenths * 1024 * 1024 / 10))
  for run in $(seq "$runs"); do
    args=(--ticks 100 --size "$size" --output "$scratch/out.png")
    [ "$film" = --film ] && args+=(--film "$scratch/out.mp4")
    status=0
    (ulimit -v "$kib" && exec "$still" "${args[@]}") \
      >"$scratch/out" 2>"$scratch/err" || status=$?
    lines=$(wc -l <"$scratch/err")
    left=$(find "$scratch" -name '.orbelane-still-*' | wc -l)
    if [ "$left" -ne 0 ]; then
      bad=$((bad + 1))
      echo "$((tenths / 10)).$((tenths % 10)) GB, run $run: status $status," \
        "a temporary file left behind"
      find "$scratch" -name '.orbelane-still-*' -delete
    elif [ "$status" -eq 0 ] && [ "$lines" -eq 0 ]; then
      drawn=$((drawn + 1))
    elif [ "$status" -eq 1 ] && [ "$lines" -eq 1 ] &&
      grep -q "^orbelane-still: .* under a memory limit of " "$scratch/err"; then
      refused=$((refused + 1))
    else
      bad=$((bad + 1))
      echo "$((tenths / 10)).$((tenths % 10)) GB, run $run: status $status" \
        "$(head -c 300 "$scratch/err")"
    fi
    rm -f "$scratch/out.png" "$scratch/out.mp4"
  done
done
echo "memory sweep ${film:-(PNG)} at $size: $drawn drawn, $refused refused in one" \
  "line, $bad otherwise (of $((36 * runs)) runs)"
[ "$bad" -eq 0 ]
