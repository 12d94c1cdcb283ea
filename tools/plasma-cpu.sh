#!/usr/bin/env bash
# What the Plasma wallpaper costs while it grows at 1920x1080, by turns
# beside the layer-shell wallpaper under the same KWin and beside the saver
# under Xvfb. One KWin (`kwin_wayland --virtual`, one 1920x1080 output) with
# plasmashell on it, the wallpaper installed under a prefix of its own,
# stays up for every turn; each turn measures, over SECONDS (default 30)
# after 5 s to settle:
#   plasma    the Plasma wallpaper growing: plasmashell + KWin
#   layer     Plasma's plain colour wallpaper, and orbelane-wallpaper on the
#             bottom layer over it: the wallpaper + KWin (+ plasmashell)
#   saver     orbelane-saver --root on a private Xvfb: the saver + Xvfb
# RUNS turns (default 3); CPU time (user and system) is read from /proc.
# As root the desktop runs as the ordinary user orbelane-wayland.
#   tools/plasma-cpu.sh [SECONDS [RUNS]]
set -euo pipefail
seconds=${1:-30} runs=${2:-3}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 5 ]; then
  echo "plasma-cpu: SECONDS must be a whole number of at least 5" >&2
  exit 2
fi
if ! [[ "$runs" =~ ^[0-9]+$ ]] || [ "$runs" -lt 1 ]; then
  echo "plasma-cpu: RUNS must be a whole number of at least 1" >&2
  exit 2
fi
cd "$(dirname "$0")/.."
. tools/common.sh
need_packages "${BUILD_PACKAGES[@]}" "${PLASMA_BUILD_PACKAGES[@]}" xvfb
need_bare_packages "${PLASMA_TEST_PACKAGES[@]}"
cmake -S . -B build-soak -DORBELANE_TESTS=OFF -DCMAKE_BUILD_TYPE=Release \
  >/dev/null
cmake --build build-soak -j"$(nproc)" --target orbelane-saver \
  orbelane-wallpaper orbelane-picture compressed_docs >/dev/null
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/orbelane-no-bus

user=orbelane-wayland as_user=()
if [ "$(id -u)" -eq 0 ]; then
  id "$user" >/dev/null 2>&1 ||
    useradd --system --no-create-home --shell /usr/sbin/nologin "$user"
  as_user=(setpriv --reuid="$user" --regid="$user" --clear-groups)
fi
runtime=$(mktemp -d /tmp/orbelane-plasma-XXXXXX)
session="" clients="" program="" XVFB_PID=""
cleanup() {
  for pid in $program $clients; do kill "$pid" 2>/dev/null || true; done
  if [ -n "$session" ]; then
    for pid in $(ps -o pid= --ppid "$session"); do
      kill "$pid" 2>/dev/null || true
    done
    kill "$session" 2>/dev/null || true
  fi
  [ -z "$XVFB_PID" ] || kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$runtime"
}
trap cleanup EXIT
cmake --install build-soak --prefix "$runtime/prefix" --component plasma \
  >/dev/null
qml=$(/usr/lib/qt5/bin/qmake -query QT_INSTALL_QML)
qml=${qml#"$(/usr/lib/qt5/bin/qmake -query QT_INSTALL_PREFIX)"/}
# The packaged KWin has a file capability a container may not grant; the
# build tree may be in a folder only its owner can enter.
cp /usr/bin/kwin_wayland build-soak/orbelane-wallpaper "$runtime/"
chmod 0700 "$runtime"
[ "$(id -u)" -ne 0 ] || chown -R "$user" "$runtime"

# shellcheck disable=SC2016 # expanded by the shell dbus-run-session starts
"${as_user[@]}" env -i PATH="$PATH" HOME="$runtime" XDG_RUNTIME_DIR="$runtime" \
  dbus-run-session -- sh -c 'echo "$DBUS_SESSION_BUS_ADDRESS" > "$0" &&
    exec "$@"' "$runtime/bus" "$runtime/kwin_wayland" --virtual \
  --no-lockscreen --no-global-shortcuts --no-kactivities \
  --socket wayland-orbelane --width 1920 --height 1080 \
  >"$runtime/kwin.log" 2>&1 &
session=$!
for _ in $(seq 200); do
  [ -s "$runtime/bus" ] && [ -S "$runtime/wayland-orbelane" ] && break
  sleep 0.1
done
[ -S "$runtime/wayland-orbelane" ] || { echo "KWin did not start" >&2; exit 1; }
kwin=$(ps -o pid=,comm= --ppid "$session" | awk '$2 == "kwin_wayland" {print $1}')
[ -n "$kwin" ] || { echo "KWin's process not found" >&2; exit 1; }
client=("${as_user[@]}" env -i PATH="$PATH" HOME="$runtime"
  XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=wayland-orbelane
  DBUS_SESSION_BUS_ADDRESS="$(cat "$runtime/bus")"
  DBUS_SYSTEM_BUS_ADDRESS="$DBUS_SYSTEM_BUS_ADDRESS" QT_QPA_PLATFORM=wayland)
for manager in /usr/lib/x86_64-linux-gnu/libexec/kactivitymanagerd \
  /usr/libexec/kactivitymanagerd; do
  [ -x "$manager" ] && break
done
"${client[@]}" "$manager" >/dev/null 2>&1 &
clients="$!"
"${client[@]}" kded5 >/dev/null 2>&1 &
clients="$clients $!"
"${client[@]}" XDG_DATA_DIRS="$runtime/prefix/share:/usr/share" \
  QML2_IMPORT_PATH="$runtime/prefix/$qml" plasmashell --no-respawn \
  >"$runtime/plasmashell.log" 2>&1 &
shell=$!
clients="$clients $shell"
script() {
  "${client[@]}" timeout 10 gdbus call --session --dest org.kde.plasmashell \
    --object-path /PlasmaShell --method org.kde.PlasmaShell.evaluateScript "$1"
}
for _ in $(seq 200); do
  script "print('up')" >/dev/null 2>&1 && break
  sleep 0.3
done
script "panels().forEach(function (p) { p.remove(); });" >/dev/null ||
  { tail "$runtime/plasmashell.log" >&2; echo "plasmashell did not start" >&2; exit 1; }
choose() { # PLUGIN [SEED]: on every desktop, growing for ever
  script "desktops().forEach(function (d) {
    d.wallpaperPlugin = '$1';
    d.currentConfigGroup = ['Wallpaper', 'org.orbelane.wallpaper', 'General'];
    d.writeConfig('Seed', ${2:-1}); d.writeConfig('Ticks', 0); });" >/dev/null
}

start_xvfb 1920x1080 || exit 1
hz=$(getconf CLK_TCK)
# measure NAME PID...: the share of a core of each PID over the same
# seconds, and their sum.
measure() {
  local name=$1 pid before=() after=() i line total=0
  shift
  sleep 5
  for pid in "$@"; do before+=("$(cpu_ticks "$pid")"); done
  sleep "$seconds"
  for pid in "$@"; do after+=("$(cpu_ticks "$pid")"); done
  line=$(printf '%-8s' "$name")
  for i in "${!before[@]}"; do
    line="$line $(awk -v t=$((after[i] - before[i])) -v hz="$hz" \
      -v s="$seconds" 'BEGIN { printf "%5.1f %%", 100 * t / hz / s }')"
    total=$((total + after[i] - before[i]))
  done
  echo "$line = $(awk -v t="$total" -v hz="$hz" -v s="$seconds" \
    'BEGIN { printf "%5.1f %%", 100 * t / hz / s }') of one core"
}

echo "1920x1080, ${seconds} s each, ${runs} turns"
echo "plasma: plasmashell + KWin; layer: orbelane-wallpaper + KWin +" \
  "plasmashell; saver: orbelane-saver + Xvfb"
for run in $(seq "$runs"); do
  echo "turn $run"
  choose org.orbelane.wallpaper "$run"
  measure plasma "$shell" "$kwin"
  choose org.kde.color
  "${client[@]}" "$runtime/orbelane-wallpaper" >/dev/null 2>&1 &
  program=$!
  measure layer "$program" "$kwin" "$shell"
  kill "$program"
  await_end "$program" 10 "orbelane-wallpaper after SIGTERM" || true
  program=""
  env DISPLAY="$XVFB_DISPLAY" LIBGL_ALWAYS_SOFTWARE=1 \
    build-soak/orbelane-saver --root >/dev/null 2>&1 &
  program=$!
  measure saver "$program" "$XVFB_PID"
  kill "$program"
  await_end "$program" 10 "orbelane-saver after SIGTERM" || true
  program=""
done
