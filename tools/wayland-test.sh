#!/usr/bin/env bash
# orbelane-wallpaper on real compositors: Debian's sway, headless with its
# software renderer, run as an ordinary user in a runtime folder of its own;
# grim's screenshots compared pixel for pixel with orbelane-still's
# pictures by tests/picture_check. It checks: a terminal on top intact and
# the canvas around it the still of N ticks, with swaybg below; no processor
# time at rest; 20 runs of start, match, SIGTERM; --seed random twice, each
# the still of the seed it tells; two outputs of different
# sizes, an output added at rest, one removed, one resized at rest and while
# growing (wiped, growing again, never black; the same size kept); 50 stop
# signals at random moments; the compositor killed; swayidle's idle-screen
# recipe ended by a key from wtype; no compositor and a bad option; and,
# where it is installed, GNOME's mutter, which has no layer shell.
#   tools/wayland-test.sh BUILD_DIR
# "A && B || fail" is meant: fail when either does not hold.
# shellcheck disable=SC2015
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/common.sh

build=$(realpath "${1:?usage: tools/wayland-test.sh BUILD_DIR}")
wallpaper=$build/orbelane-wallpaper
still=$build/orbelane-still
check=$build/tests/picture_check
for program in "$wallpaper" "$still" "$check"; do
  [ -x "$program" ] || { echo "wayland test: no $program" >&2; exit 1; }
done

scratch=$(mktemp -d)
chmod 755 "$scratch"
started=() # every process this script started and has not ended
passed=0
cleanup() {
  for pid in "${started[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
  echo "wayland test: FAILED: $*" >&2
  [ -f "$scratch/sway.log" ] && tail -5 "$scratch/sway.log" >&2
  exit 1
}
pass() {
  passed=$((passed + 1))
  echo "wayland test: ok: $*"
}
forget() { # PID: ended, take it off the list
  local kept=() pid
  for pid in "${started[@]}"; do
    [ "$pid" = "$1" ] || kept+=("$pid")
  done
  started=("${kept[@]}")
}
end() { # PID: end a process of ours and wait for it
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
  forget "$1"
}

# Sway refuses to run as root: as root, the compositor runs as an ordinary
# user of the test's own; the clients stay root, which may open its socket.
if [ "$(id -u)" -eq 0 ]; then
  user=orbelane-wayland
  id "$user" >/dev/null 2>&1 ||
    useradd --system --no-create-home --shell /usr/sbin/nologin "$user"
  as_user=(setpriv --reuid="$user" --regid="$user" --clear-groups)
else
  user=$(id -un)
  as_user=()
fi

runs=0
# start_sway WIDTHxHEIGHT [CONFIG LINE...]: a new sway with one output of
# that size and a runtime folder of its own; sets SWAY_PID and exports what
# its clients need.
start_sway() {
  local size=$1
  shift
  runs=$((runs + 1))
  local run=$scratch/run-$runs
  mkdir -m 0700 "$run"
  chown "$user" "$run"
  {
    echo "xwayland disable"
    echo "output HEADLESS-1 resolution $size"
    echo "default_border none"
    echo "default_floating_border none"
    printf '%s\n' "$@"
  } >"$scratch/sway-$runs.conf"
  chmod 644 "$scratch/sway-$runs.conf"
  "${as_user[@]}" env -i PATH="$PATH" HOME="$run" XDG_RUNTIME_DIR="$run" \
    WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    sway -c "$scratch/sway-$runs.conf" >"$scratch/sway.log" 2>&1 &
  SWAY_PID=$!
  started+=("$SWAY_PID")
  export XDG_RUNTIME_DIR=$run
  unset WAYLAND_DISPLAY SWAYSOCK
  for _ in $(seq 100); do
    local socket ipc
    socket=$(find "$run" -maxdepth 1 -type s -name 'wayland-*' | head -1)
    ipc=$(find "$run" -maxdepth 1 -type s -name 'sway-ipc.*' | head -1)
    if [ -n "$socket" ] && [ -n "$ipc" ]; then
      export WAYLAND_DISPLAY=${socket##*/} SWAYSOCK=$ipc
      swaymsg -t get_outputs >/dev/null 2>&1 && return 0
    fi
    kill -0 "$SWAY_PID" 2>/dev/null || break
    sleep 0.1
  done
  fail "sway did not start"
}
stop_sway() { end "$SWAY_PID"; }

# still_of N WIDTHxHEIGHT [SEED]: the still of N ticks at that size, made
# once.
still_of() {
  local seed=${3:-1}
  local file=$scratch/still-$1-$2-$seed.png
  [ -f "$file" ] ||
    "$still" --ticks "$1" --size "$2" --seed "$seed" --output "$file"
  echo "$file"
}

# shot FILE [OUTPUT]
shot() { grim -l 0 ${2:+-o "$2"} "$1"; }

# until_same STILL [OUTPUT] [X Y W H]: screenshots until one equals STILL
# (outside the rectangle), for 30 s at most.
until_same() {
  local picture=$1 output=${2:-} report
  shift $(($# > 1 ? 2 : 1))
  local deadline=$((SECONDS + 30))
  while [ "$SECONDS" -lt "$deadline" ]; do
    shot "$scratch/shot.png" "$output"
    report=$("$check" same "$scratch/shot.png" "$picture" "$@") && return 0
    sleep 0.3
  done
  echo "  last screenshot: $report" >&2
  cp "$scratch/shot.png" "/tmp/orbelane-wayland-last.png"
  return 1
}

start_wallpaper() { # OPTION...: sets WALLPAPER_PID
  "$wallpaper" "$@" 2>"$scratch/wallpaper.err" &
  WALLPAPER_PID=$!
  started+=("$WALLPAPER_PID")
}
# stop_wallpaper SIGNAL: status 0 and nothing said, or fail.
stop_wallpaper() {
  local status=0
  kill -s "$1" "$WALLPAPER_PID"
  wait "$WALLPAPER_PID" || status=$?
  forget "$WALLPAPER_PID"
  [ "$status" -eq 0 ] || fail "status $status after SIG$1"
  [ ! -s "$scratch/wallpaper.err" ] ||
    fail "said on SIG$1: $(cat "$scratch/wallpaper.err")"
}

ticks=90
small=800x600

# --- A window on top, the canvas around it -------------------------------
cat >"$scratch/foot.ini" <<'EOF'
[colors]
background=203040
EOF
term_colour=203040
start_sway "$small" \
  'for_window [app_id="orbelane-term"] floating enable, resize set 320 240, move position 200 150'
start_wallpaper --ticks "$ticks"
# swaybg on the background layer, arriving while the picture grows: sway
# then arranges its layers again and configures the canvas with the size it
# has, which must keep the picture.
sleep 1
swaybg -c '#ff0000' >/dev/null 2>&1 &
swaybg=$!
started+=("$swaybg")
foot -c "$scratch/foot.ini" -a orbelane-term sleep 600 >/dev/null 2>&1 &
term=$!
started+=("$term")
rect=""
for _ in $(seq 100); do
  rect=$(swaymsg -t get_tree | jq -r '.. | objects |
    select(.app_id? == "orbelane-term") | .rect |
    "\(.x) \(.y) \(.width) \(.height)"')
  [ -n "$rect" ] && break
  sleep 0.1
done
[ -n "$rect" ] || fail "the terminal did not appear"
read -r -a term_rect <<<"$rect"
until_same "$(still_of "$ticks" "$small")" "" "${term_rect[@]}" ||
  fail "the canvas around the terminal is not the still of $ticks ticks"
share=$("$check" share "$scratch/shot.png" "$term_colour" "${term_rect[@]}")
[ "$share" -ge 900 ] ||
  fail "the terminal is not intact: $share per mille of its background"
red=$("$check" share "$scratch/shot.png" ff0000)
[ "$red" -eq 0 ] || fail "swaybg's red shows: $red per mille"
pass "a terminal on top intact ($share per mille its background), the canvas around it equal to the still of $ticks ticks, with swaybg running below"

# At rest it uses no processor time.
before=$(cpu_ticks "$WALLPAPER_PID")
sleep 2
rest=$(($(cpu_ticks "$WALLPAPER_PID") - before))
[ "$rest" -le 2 ] || fail "$rest clock ticks used in 2 s at rest"
pass "at rest: $rest clock ticks in 2 s"
end "$term"

end "$swaybg"
stop_wallpaper TERM

# --- Start, match, stop, again and again --------------------------------
for run in $(seq 20); do
  start_wallpaper --ticks 40
  until_same "$(still_of 40 "$small")" || fail "run $run did not match"
  stop_wallpaper TERM
done
pass "20 runs in a row of start, the still of 40 ticks, SIGTERM, status 0"

# --- A new picture each time, drawn again from the seed it tells ---------
seeds=()
for run in 1 2; do
  start_wallpaper --seed random --ticks 40
  line=""
  for _ in $(seq 50); do
    line=$(cat "$scratch/wallpaper.err")
    [ -n "$line" ] && break
    sleep 0.1
  done
  [[ $line =~ ^orbelane-wallpaper:\ seed\ ([0-9]+)\ \(--seed\ ([0-9]+)\ draws\ it\ again\)$ ]] &&
    [ "${BASH_REMATCH[1]}" = "${BASH_REMATCH[2]}" ] ||
    fail "--seed random said: $line"
  seed=${BASH_REMATCH[1]}
  until_same "$(still_of 40 "$small" "$seed")" ||
    fail "--seed random is not the still of its seed $seed"
  : >"$scratch/wallpaper.err"
  stop_wallpaper TERM
  seeds+=("$seed")
done
[ "${seeds[0]}" != "${seeds[1]}" ] || fail "--seed random drew ${seeds[0]} twice"
pass "--seed random twice: seeds ${seeds[0]} and ${seeds[1]}, each the still of its own seed"

# --- Outputs: two of different sizes, one added later, one resized -------
other=640x480
swaymsg create_output >/dev/null
swaymsg output HEADLESS-2 resolution "$other" >/dev/null
start_wallpaper --ticks "$ticks"
until_same "$(still_of "$ticks" "$small")" HEADLESS-1 ||
  fail "HEADLESS-1 is not its still"
until_same "$(still_of "$ticks" "$other")" HEADLESS-2 ||
  fail "HEADLESS-2 is not its still"
pass "two outputs, $small and $other, each equal to its own still"

# An output added once the picture has stopped growing gets it whole.
third=720x400
swaymsg create_output >/dev/null
swaymsg output HEADLESS-3 resolution "$third" >/dev/null
until_same "$(still_of "$ticks" "$third")" HEADLESS-3 ||
  fail "the output added later is not its still"
pass "an output added at rest shows the whole picture of $ticks ticks"
swaymsg output HEADLESS-3 unplug >/dev/null 2>&1 ||
  swaymsg output HEADLESS-3 disable >/dev/null
sleep 0.5
kill -0 "$WALLPAPER_PID" || fail "the wallpaper ended when an output went"
# A new size at rest: the picture of the new size.
swaymsg output HEADLESS-2 resolution 560x420 >/dev/null
until_same "$(still_of "$ticks" 560x420)" HEADLESS-2 ||
  fail "the resized output at rest is not the still of its new size"
pass "an output gone, the wallpaper goes on; a resized output at rest shows the still of its new size"
stop_wallpaper INT

# While growing: a new size wipes to white and grows again, never black;
# the same size again keeps the picture.
swaymsg output HEADLESS-2 disable >/dev/null
start_wallpaper
sleep 3
shot "$scratch/a.png" HEADLESS-1
read -r _ _ dark_a <<<"$("$check" look "$scratch/a.png")"
swaymsg output HEADLESS-1 resolution "$small" >/dev/null
sleep 0.5
shot "$scratch/b.png" HEADLESS-1
read -r size_b black_b dark_b <<<"$("$check" look "$scratch/b.png")"
[ "$size_b" = "$small" ] && [ "$black_b" -eq 0 ] && [ "$dark_b" -ge "$dark_a" ] ||
  fail "the same size again: $size_b, $black_b black, darkness $dark_b after $dark_a"
swaymsg output HEADLESS-1 resolution "$other" >/dev/null
wiped="" shots=0
deadline=$((SECONDS + 10))
while [ "$SECONDS" -lt "$deadline" ]; do
  shot "$scratch/c.png" HEADLESS-1
  shots=$((shots + 1))
  read -r size_c black_c dark_c <<<"$("$check" look "$scratch/c.png")"
  [ "$size_c" = "$other" ] || continue
  [ "$black_c" -eq 0 ] || fail "$black_c black pixels after the resize"
  if [ "$dark_c" -lt "$dark_b" ]; then
    wiped=$dark_c
    break
  fi
done
[ -n "$wiped" ] || fail "not wiped after the resize (darkness $dark_c)"
sleep 2
shot "$scratch/d.png" HEADLESS-1
read -r size_d black_d dark_d <<<"$("$check" look "$scratch/d.png")"
[ "$size_d" = "$other" ] && [ "$black_d" -eq 0 ] && [ "$dark_d" -gt "$wiped" ] ||
  fail "not growing again: $size_d, $black_d black, darkness $dark_d after $wiped"
pass "the same size again kept the picture (darkness $dark_a -> $dark_b); a new size wiped it ($wiped) and it grew again ($dark_d), no black pixel in $((shots + 1)) screenshots"
stop_wallpaper HUP
stop_sway

# --- Stop signals at random moments -------------------------------------
start_sway "$small"
signals=(TERM INT HUP)
for n in $(seq 50); do
  start_wallpaper
  # From the first instants (connecting, making the context) to well into
  # the ticking.
  sleep "$((RANDOM % 1500 / 1000)).$(printf '%03d' $((RANDOM % 1000)))"
  stop_wallpaper "${signals[n % 3]}"
done
pass "50 stops by SIGTERM, SIGINT and SIGHUP at random moments, status 0 each"

# --- Compositor killed ---------------------------------------------------
start_wallpaper
sleep 1.5
kill -KILL "$SWAY_PID"
wait "$SWAY_PID" 2>/dev/null || true
forget "$SWAY_PID"
status=0
wait "$WALLPAPER_PID" || status=$?
forget "$WALLPAPER_PID"
lines=$(wc -l <"$scratch/wallpaper.err")
[ "$status" -eq 1 ] && [ "$lines" -eq 1 ] ||
  fail "compositor killed: status $status, $lines lines"
pass "compositor killed: status 1, one line: $(cat "$scratch/wallpaper.err")"

# --- The idle screen: swayidle's recipe, ended by a key -----------------
start_sway "$small" \
  'for_window [app_id="orbelane-term"] floating enable, resize set 320 240, move position 200 150'
foot -c "$scratch/foot.ini" -a orbelane-term sleep 600 >/dev/null 2>&1 &
term=$!
started+=("$term")
for _ in $(seq 100); do
  shot "$scratch/shot.png"
  [ "$("$check" share "$scratch/shot.png" "$term_colour")" -gt 0 ] && break
  sleep 0.1
done
[ "$("$check" share "$scratch/shot.png" "$term_colour")" -gt 0 ] ||
  fail "the terminal did not show"
pidfile=$scratch/idle.pid
swayidle timeout 4 "$wallpaper --layer overlay & echo \$! > $pidfile" \
  resume "kill \$(cat $pidfile)" >/dev/null 2>&1 &
idle=$!
started+=("$idle")
deadline=$((SECONDS + 30))
covered=""
while [ "$SECONDS" -lt "$deadline" ]; do
  shot "$scratch/shot.png"
  read -r _ black dark <<<"$("$check" look "$scratch/shot.png")"
  share=$("$check" share "$scratch/shot.png" "$term_colour")
  if [ -s "$pidfile" ] && [ "$share" -eq 0 ] && [ "$black" -eq 0 ] &&
    [ "$dark" -gt 0 ]; then
    covered=yes
    break
  fi
  sleep 0.3
done
[ -n "$covered" ] || fail "the idle screen did not cover the desktop"
saver=$(cat "$pidfile")
# Running, not ended and waiting to be reaped by a parent it no longer has.
running() { ps -o stat= -p "$1" | grep -qv '^Z'; }
wtype a
deadline=$((SECONDS + 3))
while running "$saver" && [ "$SECONDS" -lt "$deadline" ]; do
  sleep 0.1
done
running "$saver" && fail "a key press did not end the idle screen"
shot "$scratch/shot.png"
share=$("$check" share "$scratch/shot.png" "$term_colour")
[ "$share" -gt 0 ] || {
  cp "$scratch/shot.png" /tmp/orbelane-wayland-last.png
  fail "the desktop did not show again after the key"
}
pass "swayidle: the overlay canvas covered the desktop after the timeout; a key from wtype ended it and the terminal showed again"
end "$idle"
end "$term"
stop_sway

# --- No compositor, and bad options --------------------------------------
no_compositor() { # ENV ARGUMENTS...
  local status=0 lines
  env "$@" "$wallpaper" 2>"$scratch/wallpaper.err" || status=$?
  lines=$(wc -l <"$scratch/wallpaper.err")
  [ "$status" -eq 1 ] && [ "$lines" -eq 1 ] ||
    fail "env $*: status $status, $lines lines"
}
no_compositor WAYLAND_DISPLAY=orbelane-none
no_compositor -u XDG_RUNTIME_DIR
no_compositor XDG_RUNTIME_DIR=
status=0
"$wallpaper" --layer top 2>"$scratch/wallpaper.err" || status=$?
[ "$status" -eq 2 ] && [ "$(wc -l <"$scratch/wallpaper.err")" -eq 1 ] ||
  fail "--layer top: status $status"
pass "no compositor: status 1, one line; a bad layer: status 2, one line"

# --- A compositor without a layer shell: GNOME's mutter -----------------
if command -v mutter >/dev/null && command -v dbus-run-session >/dev/null; then
  run=$scratch/run-mutter
  mkdir -m 0700 "$run"
  chown "$user" "$run"
  "${as_user[@]}" env -i PATH="$PATH" HOME="$run" XDG_RUNTIME_DIR="$run" \
    dbus-run-session -- mutter --wayland --headless --no-x11 \
    --virtual-monitor 800x600 >"$scratch/mutter.log" 2>&1 &
  session=$!
  started+=("$session")
  for _ in $(seq 100); do
    [ -S "$run/wayland-0" ] && break
    sleep 0.1
  done
  status=0
  XDG_RUNTIME_DIR=$run WAYLAND_DISPLAY=wayland-0 "$wallpaper" \
    2>"$scratch/wallpaper.err" || status=$?
  # The session's bus runs mutter as its child.
  for pid in $(ps -o pid= --ppid "$session"); do
    kill "$pid" 2>/dev/null || true
  done
  end "$session"
  lines=$(wc -l <"$scratch/wallpaper.err")
  grep -q 'no layer shell' "$scratch/wallpaper.err" && [ "$status" -eq 1 ] &&
    [ "$lines" -eq 1 ] ||
    fail "mutter: status $status, $lines lines: $(cat "$scratch/wallpaper.err")"
  pass "mutter: $(cat "$scratch/wallpaper.err"), status 1"
else
  echo "wayland test: mutter is not installed: the no-layer-shell case is not run" >&2
fi

echo "wayland test: all $passed checks passed"
