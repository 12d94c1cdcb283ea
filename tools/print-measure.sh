#!/usr/bin/env bash
# The numbers of docs/printing.md: the SVG of the picture after 300 and 2000
# ticks (lines, sizes, render times in rsvg-convert and Chromium, and their
# renderings against the PNG), the pen plot of 2000 ticks, and with
# --poster a 32768x24576 print under GNU time (its peak memory).
#   tools/print-measure.sh [BUILD_DIR] [--poster]
# BUILD_DIR (default build) holds orbelane-still and bench/picture_measure
# (cmake --build BUILD_DIR --target picture_measure).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
poster=no
for arg in "$@"; do
  case $arg in
  --poster) poster=yes ;;
  *) build=$arg ;;
  esac
done
still=$(realpath "$build/orbelane-still")
# Chromium's screenshots, each on a profile of its own; the time is
# Chromium's alone, from its start to its end.
browser=$(realpath tests/browser.py)
measure=$(realpath "$build/bench/picture_measure")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

seconds() { # the wall time of a command, in seconds
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

for ticks in 300 2000; do
  "$still" --ticks "$ticks" --output "p$ticks.png"
  made=$(seconds "$still" --ticks "$ticks" --output "p$ticks.svg")
  "$still" --ticks "$ticks" --output "p$ticks.svgz"
  "$still" --ticks "$ticks" --merge-pairs --output "m$ticks.svg"
  gzip -9 -n -c "m$ticks.svg" >"m$ticks.svgz"
  echo "== $ticks ticks"
  echo "lines: $(grep -c '<path' "p$ticks.svg") (merged pairs: $(grep -c '<path' "m$ticks.svg"))"
  echo "bytes: svg $(stat -c %s "p$ticks.svg"), svgz $(stat -c %s "p$ticks.svgz");" \
    "merged svg $(stat -c %s "m$ticks.svg"), svgz $(stat -c %s "m$ticks.svgz")"
  echo "written in ${made} s"
  for file in "p$ticks.svg" "m$ticks.svg"; do
    took=$(seconds rsvg-convert --width 1024 --height 768 "$file" -o "r-$file.png")
    echo "rsvg-convert $file: $took s; $("$measure" "p$ticks.png" "r-$file.png" x.png)"
    took=$(python3 "$browser" screenshot --print-seconds --window 1024x768 \
      --timeout 600 --output "c-$file.png" "$file")
    echo "chromium $file: $took s; $("$measure" "p$ticks.png" "c-$file.png" x.png)"
  done
done

echo "== plot of 2000 ticks"
for every in 20 50; do
  "$still" --ticks 2000 --plot --plot-every "$every" --output "plot$every.svg"
  echo "--plot-every $every: $(grep -o '[0-9]* strokes[^<]*' "plot$every.svg")," \
    "$(stat -c %s "plot$every.svg") bytes"
done

if [ "$poster" = yes ]; then
  echo "== 32768x24576 print, --look 1024x768 --dpi 300"
  /usr/bin/time -v "$still" --size 32768x24576 --look 1024x768 --dpi 300 \
    --output poster.png 2>time.txt
  grep -E 'Elapsed|Maximum resident|User time|System time' time.txt
  echo "bytes: $(stat -c %s poster.png)"
fi
