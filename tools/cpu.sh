#!/usr/bin/env bash
# How much of one core the window program and the saver take at 1920x1080
# on Mesa's software renderer: each runs alone on a private Xvfb for a while
# (default 60 s, after 5 s to settle), and its CPU time is read from /proc.
# Then the saver with its X server beside the wallpaper with its compositor
# (a headless sway with its software renderer, run as an ordinary user), the
# program and its display server counted together, RUNS times (default 3)
# by turns, so that a busier minute of the machine falls on both; each run
# is printed, then the least and the median of each pair.
#   tools/cpu.sh [--pairs] [--wallpaper NAME=BINARY]... [SECONDS [RUNS]]
# --pairs leaves out the programs alone. --wallpaper measures that binary
# (another build, say) in the turns as well, instead of the one built here
# if it is the only one given.
set -euo pipefail
alone=1 wallpapers=()
while [ $# -gt 0 ]; do
  case $1 in
  --pairs) alone="" ;;
  --wallpaper)
    if [ $# -lt 2 ] || ! [[ "$2" == ?*=?* ]]; then
      echo "cpu: --wallpaper takes NAME=BINARY" >&2
      exit 2
    fi
    if ! [ -x "${2#*=}" ]; then
      echo "cpu: ${2#*=} is not an executable file" >&2
      exit 2
    fi
    wallpapers+=("$2")
    shift
    ;;
  *) break ;;
  esac
  shift
done
seconds=${1:-60} runs=${2:-3}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 5 ]; then
  echo "cpu: SECONDS must be a whole number of at least 5" >&2
  exit 2
fi
if ! [[ "$runs" =~ ^[0-9]+$ ]] || [ "$runs" -lt 1 ]; then
  echo "cpu: RUNS must be a whole number of at least 1" >&2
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
[ ${#wallpapers[@]} -gt 0 ] ||
  wallpapers=("orbelane-wallpaper=build-soak/orbelane-wallpaper")

XVFB_PID="" program="" SWAY_PID="" SWAY_RUNTIME="" results=""
cleanup() {
  for pid in $program $SWAY_PID $XVFB_PID; do
    kill "$pid" 2>/dev/null || true
  done
  [ -z "$SWAY_RUNTIME" ] || rm -rf "$SWAY_RUNTIME"
  [ -z "$results" ] || rm -f "$results"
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

if [ -n "$alone" ]; then
  echo "1920x1080, llvmpipe, ${seconds} s each"
  measure "orbelane (full screen)" build-soak/orbelane
  measure "orbelane-saver --root" build-soak/orbelane-saver --root
  # As the saver would be with llvmpipe's own default, a thread a core.
  measure "orbelane-saver, a thread a core" env LP_NUM_THREADS="$(nproc)" \
    build-soak/orbelane-saver --root
fi

# measure_with_server NAME SERVER_PID COMMAND...: COMMAND's share and its
# display server's over the same seconds, printed and kept in $results.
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
    -v out="$results" 'BEGIN { f = 100 / hz / s
      printf "%-32s %5.1f %% + server %5.1f %% = %5.1f %% of one core\n",
        n, p * f, d * f, (p + d) * f
      printf "%s\t%.1f\t%.1f\t%.1f\n", n, p * f, d * f, (p + d) * f >>out
    }'
}

# Both servers stay up for all the turns, the one not measured idle. Sway
# refuses root: start_sway runs it as an ordinary user then.
start_sway 1920x1080 || exit 1
results=$(mktemp /tmp/orbelane-cpu-XXXXXX)
echo "with the display server, 1920x1080, ${seconds} s each, ${runs} turns"
for run in $(seq "$runs"); do
  echo "turn $run"
  measure_with_server "orbelane-saver --root + Xvfb" "$XVFB_PID" \
    env DISPLAY="$XVFB_DISPLAY" LIBGL_ALWAYS_SOFTWARE=1 \
    build-soak/orbelane-saver --root
  for w in "${wallpapers[@]}"; do
    measure_with_server "${w%%=*} + sway" "$SWAY_PID" \
      env XDG_RUNTIME_DIR="$SWAY_RUNTIME" WAYLAND_DISPLAY="$SWAY_DISPLAY" \
      "${w#*=}"
  done
done

echo "least and median of the ${runs} turns: program + server = together"
# Each column on its own: the least program and the least server may be of
# different turns.
awk -F '\t' '
  { if (!($1 in count)) order[++pairs] = $1
    k = ++count[$1]
    for (c = 2; c <= 4; ++c) v[$1, c, k] = $c }
  function sorted(name, c,   i, j, t, n) {
    n = count[name]
    for (i = 1; i <= n; ++i) s[i] = v[name, c, i]
    for (i = 2; i <= n; ++i)
      for (j = i; j > 1 && s[j - 1] > s[j]; --j) {
        t = s[j]; s[j] = s[j - 1]; s[j - 1] = t
      }
    return n
  }
  function median(n) { return n % 2 ? s[(n + 1) / 2] : (s[n / 2] + s[n / 2 + 1]) / 2 }
  END {
    for (p = 1; p <= pairs; ++p) {
      name = order[p]
      for (c = 2; c <= 4; ++c) {
        n = sorted(name, c); least[c] = s[1]; mid[c] = median(n)
      }
      printf "%-32s least  %5.1f %% + %5.1f %% = %5.1f %%\n", name,
        least[2], least[3], least[4]
      printf "%-32s median %5.1f %% + %5.1f %% = %5.1f %%\n", "",
        mid[2], mid[3], mid[4]
    }
  }' "$results"
