#!/usr/bin/env bash
# Makes the screenshots in docs/shots/: Orbelane on each desktop it is made
# for, every one of them started headless here, on a private X server or
# compositor socket with a home, runtime folder and D-Bus session of its own,
# as the tests start them (tests/host_shot.cpp for GNOME Shell, sway, KWin
# and KDE Plasma; Xvfb for Wine and XScreenSaver; tests/browser.py for Chromium).
#
# Needs: the packages the tests install for each host (tools/common.sh;
# installed when missing), and a build: made in build-shots/, with
# orbelane.scr by tools/windows.sh and the page by tools/web.sh, unless
# --build names a build tree of this source with its tests (then nothing is
# built, and orbelane.scr and the page are taken from build-windows/ and
# build-web/page/). Installs go through sudo when not root; as root, the
# compositors and XScreenSaver run as the tests' own users (made if need be),
# as the tests run them.
#
# A host is a function shot_NAME WORK OUT, which writes a PNG of any size to
# OUT using the empty folder WORK, or says why not in one line and returns
# 1, and a line in the tables below (hosts, about, packages_for).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
me=tools/screenshots.sh
. tools/common.sh

hosts=(gnome sway kwin plasma windows xscreensaver browser)
declare -A about=(
  [gnome]="GNOME Shell, orbelane-saver --desktop below an xterm"
  [sway]="sway, orbelane-wallpaper below a foot terminal"
  [kwin]="kwin_wayland --virtual, orbelane-wallpaper below a window"
  [plasma]="KDE Plasma, the Orbelane wallpaper below a desktop icon"
  [windows]="Wine, orbelane.scr /s full screen, its settings over it"
  [xscreensaver]="xscreensaver-settings, Orbelane chosen and previewed"
  [browser]="Chromium, the web page"
)
# The screen of every shot, and the most a PNG may weigh before it is
# scaled down.
size=1024x768
most_bytes=600000

usage() {
  cat <<EOF
Usage: $me [--only HOST] [--build DIR] [--output DIR] [--seconds N]
Makes docs/shots/HOST.png for each host below (or for the one named by
--only): Orbelane started on it headless, grown for N seconds (12) so its
chords show, and a screenshot taken. Each PNG is written under a temporary
name and moved into place, so a host that fails leaves its old picture.

  --only HOST    make this host's shot alone
  --build DIR    take the programs from this build tree (with its tests)
                 instead of building build-shots/; orbelane.scr from
                 build-windows/ and the page from build-web/page/
  --output DIR   write the PNGs here instead of docs/shots/
  --seconds N    let the picture grow N seconds before the shot (1 to 120)

Hosts:
EOF
  for host in "${hosts[@]}"; do
    printf '  %-13s %s\n' "$host" "${about[$host]}"
  done
}

die() {
  echo "$me: $*" >&2
  exit 2
}

only='' build='' output=docs/shots seconds=12
while [ $# -gt 0 ]; do
  case $1 in
  --help)
    usage
    exit 0
    ;;
  --only | --build | --output | --seconds)
    [ $# -ge 2 ] || die "$1 needs a value (see --help)"
    case $1 in
    --only) only=$2 ;;
    --build) build=$2 ;;
    --output) output=$2 ;;
    --seconds) seconds=$2 ;;
    esac
    shift 2
    ;;
  *) die "unknown option $1 (see --help)" ;;
  esac
done
if [ -n "$only" ] && [ -z "${about[$only]+known}" ]; then
  die "no host $only (the hosts: ${hosts[*]})"
fi
if ! [[ $seconds =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ] ||
  [ "$seconds" -gt 120 ]; then
  die "--seconds takes a whole number from 1 to 120, not $seconds"
fi
if [ -n "$build" ]; then
  [ -d "$build" ] || die "no build tree $build"
  build=$(cd "$build" && pwd)
fi
mkdir -p "$output" 2>/dev/null || die "cannot make the folder $output"
output=$(cd "$output" && pwd)
probe=$(mktemp "$output/.screenshots-XXXXXX" 2>/dev/null) ||
  die "cannot write in $output"
rm -f "$probe"

chosen=("${hosts[@]}")
[ -z "$only" ] || chosen=("$only")

# --- Packages and builds --------------------------------------------------

packages_for() {
  case $1 in
  gnome) need_bare_packages "${GNOME_TEST_PACKAGES[@]}" ffmpeg ;;
  sway) need_bare_packages "${WAYLAND_TEST_PACKAGES[@]}" ffmpeg ;;
  kwin) need_bare_packages "${KDE_TEST_PACKAGES[@]}" zenity ffmpeg ;;
  plasma) need_bare_packages "${PLASMA_TEST_PACKAGES[@]}" ffmpeg ;;
  windows) need_bare_packages "${WINDOWS_PACKAGES[@]}" xvfb ffmpeg ;;
  xscreensaver)
    need_bare_packages "${SCREENSAVER_PACKAGES[@]}" xvfb openbox ffmpeg \
      x11-utils
    ;;
  browser) need_packages "${WEB_PACKAGES[@]}" ffmpeg ;;
  esac
}

# The files each host runs: set once the builds are done.
programs=''
scr=''
page=''

wants() {
  local host
  for host in "${chosen[@]}"; do
    for wanted in "$@"; do
      [ "$host" = "$wanted" ] && return 0
    done
  done
  return 1
}

# Builds build-NAME/ with tools/NAME.sh, its words in a log there.
build_with() {
  local log=$root/build-$1/screenshots.log
  mkdir -p "build-$1"
  echo "Building build-$1/ (log: $log)" >&2
  bash "tools/$1.sh" >"$log" 2>&1 ||
    die "tools/$1.sh failed; its last line: $(tail -n 1 "$log")"
}

build_all() {
  local log
  if wants gnome sway kwin plasma xscreensaver; then
    if [ -z "$build" ]; then
      need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" ||
        die "could not install the build's packages"
      # host_shot builds the Plasma wallpaper too where Qt 5 Quick is there.
      if wants plasma; then
        need_packages "${PLASMA_BUILD_PACKAGES[@]}" ||
          die "could not install the Plasma wallpaper's build packages"
      fi
      log=$root/build-shots/screenshots.log
      mkdir -p build-shots
      echo "Building build-shots/ (log: $log)" >&2
      { cmake -S . -B build-shots -DORBELANE_BENCHMARKS=OFF &&
        cmake --build build-shots -j"$(nproc)" --target host_shot \
          orbelane-saver orbelane-wallpaper; } >"$log" 2>&1 ||
        die "the build failed; its last line: $(tail -n 1 "$log")"
      programs=$root/build-shots
    else
      programs=$build
    fi
  fi
  if wants windows; then
    [ -n "$build" ] || build_with windows
    scr=$root/build-windows/orbelane.scr
  fi
  if wants browser; then
    [ -n "$build" ] || build_with web
    page=$root/build-web/page/orbelane.html
  fi
}

# --- What the hosts share -------------------------------------------------

# Processes a host started, ended by their PIDs when it is done.
started=()
end_started() {
  local i
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do
    kill "${started[i]}" 2>/dev/null || true
    await_end "${started[i]}" 10 "process ${started[i]}" || true
  done
}

fail() {
  echo "$me: $host: $*" >&2
  exit 1
}

# The needed file, or the host fails saying what makes it.
need_file() {
  [ -e "$1" ] || fail "$1 is missing ($2 makes it)"
}

# A screenshot of the whole X screen.
grab_x() {
  timeout 30 ffmpeg -loglevel error -y -f x11grab -video_size "$size" \
    -i "$1" -frames:v 1 "$2" </dev/null ||
    fail "no screenshot of the X display $1 within 30 s"
}

# The screenshot of GNOME Shell, sway or KWin, by tests/host_shot.
host_shot() {
  local program=$1 why
  need_file "$programs/tests/host_shot" "the build"
  need_file "$program" "the build"
  if ! timeout --kill-after=10 240 "$programs/tests/host_shot" "$host" \
    "$work" "$work/shot.ppm" "$program" "$seconds" 2>"$work/host_shot.err" \
    </dev/null; then
    why=$(tail -n 1 "$work/host_shot.err")
    fail "${why:-host_shot did not finish within 240 s}"
  fi
  ffmpeg -loglevel error -y -i "$work/shot.ppm" "$out" </dev/null ||
    fail "cannot turn the screenshot into a PNG"
}

# A program on PATH, or the host fails saying it is not installed.
need_program() {
  command -v "$1" >/dev/null || fail "$1 is not installed"
}

# --- The hosts ------------------------------------------------------------

shot_gnome() { host_shot "$programs/orbelane-saver"; }
shot_sway() { host_shot "$programs/orbelane-wallpaper"; }
shot_kwin() { host_shot "$programs/orbelane-wallpaper"; }
# The wallpaper is installed by host_shot from the build tree into a prefix
# of the session's (its plasma component).
shot_plasma() {
  host_shot "$programs/qml/org/orbelane/picture/liborbelane-picture.so"
}

shot_windows() {
  local saver
  need_file "$scr" "tools/windows.sh"
  need_program wine
  need_program wineboot
  need_program wineserver
  start_xvfb "$size" || fail "Xvfb did not start"
  started+=("$XVFB_PID")
  # No window manager: under openbox the saver's full-screen window is kept
  # above the dialog. A prefix of its own, as tests/wine_prefix.h makes one.
  export DISPLAY=$XVFB_DISPLAY WINEPREFIX=$work/prefix WINEARCH=win64 \
    WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LIBGL_ALWAYS_SOFTWARE=1
  # No bus: without one named Wine's D-Bus library would start a session
  # bus of its own (dbus-launch --autolaunch) that outlives the shot.
  export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/orbelane-no-bus \
    DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/orbelane-no-bus
  timeout 300 wineboot -i >"$work/wineboot.log" 2>&1 </dev/null ||
    fail "wineboot -i did not make a prefix within 300 s"
  wine "$scr" /s >/dev/null 2>"$work/saver.err" </dev/null &
  saver=$!
  started+=("$saver")
  sleep "$seconds"
  kill -0 "$saver" 2>/dev/null ||
    fail "orbelane.scr /s ended before the screenshot: $(tail -n 1 \
      "$work/saver.err")"
  # Its settings dialog over it, as "Settings" in Windows' screen saver
  # settings opens it.
  wine "$scr" /c >/dev/null 2>"$work/settings.err" </dev/null &
  started+=("$!")
  sleep 4
  kill -0 "$saver" 2>/dev/null ||
    fail "orbelane.scr /s ended when its settings dialog opened"
  grab_x "$XVFB_DISPLAY" "$out"
  kill "$saver" 2>/dev/null || true
  timeout 60 wineserver -k || fail "wineserver -k did not end within 60 s"
}

# XScreenSaver's settings, with a home made by orbelane-add-to-xscreensaver
# in which Orbelane is chosen; it, its daemon and the preview run as a user
# of the tests' own when root (XScreenSaver starts no display program as
# root), with the build's orbelane-saver first on PATH.
shot_xscreensaver() {
  local home=$work/home bin=$work/bin as_user=() env_of user=orbelane-test
  local index deadline window
  need_file "$programs/orbelane-saver" "the build"
  need_program xscreensaver
  need_program xscreensaver-settings
  need_program openbox
  need_program xwininfo
  mkdir -p "$home" "$bin"
  cp "$programs/orbelane-saver" "$bin/"
  HOME=$home sh saver/orbelane-add-to-xscreensaver >/dev/null ||
    fail "orbelane-add-to-xscreensaver did not add Orbelane"
  # Choosing Orbelane in the settings writes these; its place in the list
  # is the number of entries (each ends in \n) before its line.
  index=$(awk '
    /^programs:/ { inside = 1 }
    inside && /orbelane-saver/ { print n; exit }
    inside { n += gsub(/\\n/, "") }
  ' "$home/.xscreensaver")
  [ -n "$index" ] || fail "no orbelane-saver in $home/.xscreensaver"
  { printf 'mode: one\nselected: %s\nsplash: False\nlock: False\n' "$index"
    cat "$home/.xscreensaver"; } >"$home/.xscreensaver.new"
  mv "$home/.xscreensaver.new" "$home/.xscreensaver"
  if [ "$(id -u)" -eq 0 ]; then
    id "$user" >/dev/null 2>&1 ||
      useradd --system --no-create-home --shell /usr/sbin/nologin "$user"
    chown -R "$user": "$home" "$bin"
    chmod 755 "$work"
    as_user=(setpriv --reuid="$user" --regid="$user" --clear-groups --)
  fi
  start_xvfb "$size" || fail "Xvfb did not start"
  started+=("$XVFB_PID")
  env_of=(env -i PATH="$bin:/usr/bin:/bin" HOME="$home"
    DISPLAY="$XVFB_DISPLAY" LIBGL_ALWAYS_SOFTWARE=1)
  "${env_of[@]}" openbox >"$work/openbox.log" 2>&1 </dev/null &
  started+=("$!")
  "${as_user[@]}" "${env_of[@]}" xscreensaver -no-splash \
    >"$work/daemon.log" 2>&1 </dev/null &
  started+=("$!")
  "${as_user[@]}" "${env_of[@]}" xscreensaver-settings \
    >"$work/settings.log" 2>&1 </dev/null &
  started+=("$!")
  deadline=$((SECONDS + 30))
  window=''
  while [ -z "$window" ]; do
    [ "$SECONDS" -lt "$deadline" ] ||
      fail "no window \"XScreenSaver: Orbelane Settings\" within 30 s:" \
        "$(tail -n 1 "$work/settings.log")"
    window=$(DISPLAY=$XVFB_DISPLAY xwininfo -root -tree 2>/dev/null |
      grep -F '"XScreenSaver: Orbelane Settings"' || true)
    [ -n "$window" ] || sleep 0.2
  done
  sleep "$seconds"
  # The preview is the build's orbelane-saver, run by the settings.
  local pid previewing=''
  for pid in $(pgrep -x orbelane-saver || true); do
    [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" != "$bin/orbelane-saver" ] ||
      previewing=yes
  done
  [ -n "$previewing" ] || fail "no preview: $bin/orbelane-saver does not run"
  grab_x "$XVFB_DISPLAY" "$out"
}

shot_browser() {
  need_file "$page" "tools/web.sh"
  need_program chromium
  python3 tests/browser.py screenshot --window "$size" \
    --grow "$seconds" --timeout 120 --output "$out" \
    "file://$page?ticks=3000" 2>"$work/browser.err" </dev/null ||
    fail "$(tail -n 1 "$work/browser.err")"
}

# --- The shots ------------------------------------------------------------

# The PNG `from` at `to`, through a temporary name beside it; scaled down
# until it weighs at most most_bytes.
finish() {
  local from=$1 to=$2 tmp scale=100
  tmp=$(mktemp "$(dirname "$to")/.$(basename "$to").XXXXXX")
  while :; do
    if ! ffmpeg -loglevel error -y -i "$from" \
      -vf "scale=iw*$scale/100:-1:flags=area" -f image2pipe -c:v png - \
      </dev/null >"$tmp"; then
      rm -f "$tmp"
      echo "$me: $host: cannot write $tmp" >&2
      return 1
    fi
    if [ "$(stat -c %s "$tmp")" -le "$most_bytes" ] || [ "$scale" -le 50 ]; then
      break
    fi
    scale=$((scale - 10))
  done
  chmod 644 "$tmp"
  mv -f "$tmp" "$to"
}

# Installs and builds, then each shot in a subshell of its own, which ends
# what it started whatever happens.
for host in "${chosen[@]}"; do
  packages_for "$host" ||
    echo "$me: $host: its packages could not be installed" >&2
done
build_all
work_all=$(mktemp -d /tmp/orbelane-shots-XXXXXX)
chmod 755 "$work_all"
trap 'rm -rf "$work_all"' EXIT
failed=()
for host in "${chosen[@]}"; do
  echo "$host: ${about[$host]}" >&2
  work=$work_all/$host
  out=$work_all/$host.png
  mkdir "$work"
  # Outside a condition, so that a failing command ends the subshell.
  set +e
  (
    set -e
    trap end_started EXIT
    "shot_$host"
    [ -s "$out" ] || fail "no screenshot was written"
  )
  status=$?
  set -e
  if [ "$status" -eq 0 ] && finish "$out" "$output/$host.png"; then
    echo "$host: $output/$host.png, $(stat -c %s "$output/$host.png") bytes" >&2
  else
    failed+=("$host")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "$me: no shot of ${failed[*]}" >&2
  exit 1
fi
