#!/usr/bin/env bash
# XScreenSaver's own settings dialog on the saver's settings file: a seed
# typed into its seed field is written to ~/.xscreensaver as typed, and a
# seed already in the file is written back unchanged when another setting
# is saved. Run on a private Xvfb as the user nobody, with the settings file
# seen where the dialog reads it through a mount namespace of its own (so
# nothing on the machine changes); skipped (77) without root or the dialog.
# Usage: xscreensaver_settings_test.sh SETTINGS.xml
set -euo pipefail
settings_file=$(realpath "$1")
cd "$(dirname "$0")/.."
. tools/common.sh
config_dir=/usr/share/xscreensaver/config
for tool in xscreensaver-settings xdotool Xvfb dbus-run-session unshare; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: no $tool"; exit 77; }
done
[ "$(id -u)" -eq 0 ] || { echo "SKIPPED: needs root for a mount namespace"; exit 77; }
[ -d "$config_dir" ] || { echo "SKIPPED: no $config_dir"; exit 77; }

scratch=$(mktemp -d)
chmod 755 "$scratch"
XVFB_PID="" dialog=""
cleanup() {
  [ -z "$dialog" ] || stop_dialog
  kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
mkdir "$scratch/config"
cp "$settings_file" "$scratch/config/orbelane-saver.xml"
chmod -R a+rX "$scratch/config"
# Big enough that the main window is not squeezed: the Settings button is
# then where its layout puts it.
start_xvfb 1280x1024 || { echo "FAILED: Xvfb did not start" >&2; exit 1; }
export DISPLAY=$XVFB_DISPLAY

# Waits up to $1 seconds for the command after it to succeed.
within() {
  local seconds=$1 end
  shift
  end=$(($(date +%s) + seconds))
  until "$@"; do
    [ "$(date +%s)" -lt "$end" ] || return 1
    sleep 0.2
  done
}
visible() { timeout 5 xdotool search --onlyvisible --name "$1" 2>/dev/null; }
# The dialog's window: one of this title that was not there before.
new_window() {
  local id
  for id in $(visible '^XScreenSaver: Orbelane Settings$'); do
    grep -qx "$id" <<<"$1" || { echo "$id"; return 0; }
  done
  return 1
}
# The Orbelane entry of the programs: list in $1's file, its lines joined
# (XScreenSaver breaks long commands) and its spaces squeezed.
entry() {
  sed -e ':a' -e '/\\$/{N;s/\\\n//;ba' -e '}' "$1/.xscreensaver" |
    grep -o 'orbelane-saver --root[^\\]*' | tr -s ' \t' ' ' | sed 's/ $//'
}
entry_is() { [ "$(entry "$1")" = "$2" ]; }

# Opens the dialog for the home $1, whose file holds the command $2; runs
# the function $3 on the dialog's window; waits for the file to hold $4.
case_of() {
  local name=$1 command=$2 act=$3 expected=$4 home main before settings
  home=$scratch/$name
  mkdir "$home"
  printf '%s\n' 'mode: one' 'selected: 0' \
    "programs: \"Orbelane\" $command \\n" >"$home/.xscreensaver"
  chown -R nobody:nogroup "$home"
  # shellcheck disable=SC2016 # the inner shell's own arguments
  unshare --mount --propagation private bash -c '
    mount --bind "$1" "$2" &&
    exec setpriv --reuid=nobody --regid=nogroup --clear-groups \
      env -i HOME="$3" DISPLAY="$4" PATH=/usr/bin:/bin NO_AT_BRIDGE=1 \
      dbus-run-session -- xscreensaver-settings --debug' \
    - "$scratch/config" "$config_dir" "$home" "$DISPLAY" \
    >"$scratch/$name.log" 2>&1 &
  dialog=$!
  if ! within 30 visible '^XScreenSaver: ' >/dev/null; then
    fail "$name: no settings window within 30 s: $(tail -3 "$scratch/$name.log")"
  else
    main=$(visible '^XScreenSaver: ' | head -1)
    before=$(visible '.')
    # The Settings button of the Display Modes tab, below the preview; again
    # if the window was not ready for the click yet.
    if ! within 20 open_settings "$main" "$before"; then
      fail "$name: the Orbelane settings dialog did not open within 20 s"
    else
      settings=$(new_window "$before")
      # Laid out beside the main window, off the screen without a window
      # manager.
      xdotool windowmove --sync "$settings" 0 0
      xdotool windowfocus --sync "$settings"
      "$act" "$settings"
      within 20 entry_is "$home" "$expected" ||
        fail "$name: after 20 s the file has \"$(entry "$home")\"," \
          "not \"$expected\"; the dialog said:" \
          "$(grep -e 'command =>' -e 'button' "$scratch/$name.log")"
    fi
  fi
  stop_dialog
}
# The dialog ends its D-Bus session as it ends, not the other way round.
stop_dialog() {
  local pid
  for pid in $(ps -o pid= --ppid "$dialog"); do
    kill "$pid" 2>/dev/null || true
  done
  await_end "$dialog" 10 "the settings dialog after SIGTERM" ||
    fail "the settings dialog did not end"
  dialog=""
}
open_settings() {
  xdotool mousemove --window "$1" 982 630 click 1
  within 2 new_window "$2" >/dev/null
}

# The seed field, its text selected with three clicks, typed over; Tab
# leaves it, as a person would before saving.
typed=""
type_seed() {
  xdotool mousemove --window "$1" 276 61 click --repeat 3 --delay 80 1
  if [ -n "$typed" ]; then
    xdotool type --delay 30 "$typed"
  else
    xdotool key BackSpace
  fi
  xdotool key Tab
  sleep 0.5
  save "$1"
}
# Save is the bottom right button.
save() {
  local geometry width height
  geometry=$(xdotool getwindowgeometry --shell "$1")
  width=$(sed -n 's/^WIDTH=//p' <<<"$geometry")
  height=$(sed -n 's/^HEIGHT=//p' <<<"$geometry")
  xdotool mousemove --window "$1" $((width - 58)) $((height - 20)) click 1
}
# "Grow on battery too", the third box below the seed.
battery_and_save() {
  xdotool mousemove --window "$1" 38 157 click 1
  sleep 0.5
  save "$1"
}

for seed in 42 30000000 2147483647 1; do
  typed=$seed
  case_of "typed-$seed" "orbelane-saver --root" type_seed \
    "orbelane-saver --root --seed $seed"
done
# Emptied: no seed on the command line, the saver's first circles.
typed=""
case_of emptied "orbelane-saver --root --seed 42" type_seed \
  "orbelane-saver --root"
# Kept through a save of another setting: the highest seed, and the new
# picture each time, whose switch begins as the seed's does.
for seed in 2147483647 random; do
  case_of "kept-$seed" "orbelane-saver --root --seed $seed" battery_and_save \
    "orbelane-saver --root --seed $seed --on-battery grow"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failed" >&2
  exit 1
fi
echo "XScreenSaver's settings dialog wrote the seeds 42, 30000000," \
  "2147483647 and 1 as typed, none once emptied, and kept 2147483647 and" \
  "random"
