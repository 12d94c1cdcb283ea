# shellcheck shell=bash
# The variables set here are read by the scripts that source this file.
# shellcheck disable=SC2034
# What the scripts share. Sourced by them; defines:
#   as_root COMMAND...       runs COMMAND as root (through sudo if need be)
#   need_packages PACKAGE... installs the Debian packages not installed yet
#   need_bare_packages PACKAGE...  the same, without recommended packages
#   need_test_packages       installs what tools/test.sh needs
#   start_xvfb WIDTHxHEIGHT  starts a private Xvfb on a free display; sets
#                            XVFB_PID and XVFB_DISPLAY (such as :3)
#   start_sway WIDTHxHEIGHT  starts a headless sway (software renderer, no
#                            Xwayland) with one output of that size in a
#                            runtime folder of its own, as an ordinary user
#                            of its own when root (sway refuses root); sets
#                            SWAY_PID, SWAY_RUNTIME (the folder, for the
#                            caller to remove) and SWAY_DISPLAY (wayland-N)
#   cpu_ticks PID            the clock ticks PID has run for, user and system
#   await_holding_stops PID SECONDS  waits until PID holds SIGTERM back (the
#                            saver does from main's first line), so a stop
#                            signal sent then finds it ready; 1 if not
#   await_end PID SECONDS WHAT  waits for the background job PID to end and
#                            sets STATUS to its status; after SECONDS it is
#                            killed, and 1 is returned saying WHAT it did
#                            not end after

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

install_missing() {
  local flags=$1 missing=()
  shift
  for package in "$@"; do
    installed "$package" || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}" >&2
  # Another install on this machine may hold dpkg's lock for a while.
  as_root apt-get -o DPkg::Lock::Timeout=900 update -qq
  # shellcheck disable=SC2086
  as_root env DEBIAN_FRONTEND=noninteractive apt-get \
    -o DPkg::Lock::Timeout=900 install -y -qq $flags \
    "${missing[@]}" >/dev/null
}

need_packages() { install_missing "" "$@"; }
need_bare_packages() { install_missing --no-install-recommends "$@"; }

# Everything tools/test.sh builds and runs with; what is only wanted
# (XScreenSaver, mutter) is said and skipped when it cannot be had.
need_test_packages() {
  need_packages "${BUILD_PACKAGES[@]}" "${PLASMA_BUILD_PACKAGES[@]}" \
    "${TEST_PACKAGES[@]}" clang-format "${WEB_PACKAGES[@]}"
  need_bare_packages "${SCREENSAVER_PACKAGES[@]}" ||
    echo "XScreenSaver could not be installed: its test will be skipped" >&2
  need_bare_packages "${WAYLAND_TEST_PACKAGES[@]}"
  need_bare_packages "${WINDOWS_PACKAGES[@]}" ||
    echo "Wine could not be installed: the Windows tests will be skipped" >&2
  need_bare_packages "${NO_LAYER_SHELL_PACKAGES[@]}" ||
    echo "mutter could not be installed: the wallpaper's no-layer-shell" \
      "case will be skipped" >&2
  need_bare_packages "${PHOC_TEST_PACKAGES[@]}" ||
    echo "phoc could not be installed: the wallpaper's phoc cases will be" \
      "skipped" >&2
  need_bare_packages "${KDE_TEST_PACKAGES[@]}" ||
    echo "KWin could not be installed: the wallpaper's KWin cases will be" \
      "skipped" >&2
  need_bare_packages "${PLASMA_TEST_PACKAGES[@]}" ||
    echo "Plasma could not be installed: the Plasma wallpaper's test will" \
      "be skipped" >&2
  need_bare_packages "${GNOME_TEST_PACKAGES[@]}" ||
    echo "GNOME Shell could not be installed: the saver's GNOME cases will" \
      "be skipped" >&2
}

start_xvfb() {
  exec 9<> <(:)
  Xvfb -displayfd 9 -screen 0 "$1x24" -nolisten tcp >/dev/null 2>&1 &
  XVFB_PID=$!
  local number
  read -r -t 10 number <&9 || { echo "Xvfb did not start" >&2; return 1; }
  exec 9>&-
  XVFB_DISPLAY=:$number
}

start_sway() {
  local user=orbelane-wayland as_user=() socket
  if [ "$(id -u)" -eq 0 ]; then
    id "$user" >/dev/null 2>&1 ||
      useradd --system --no-create-home --shell /usr/sbin/nologin "$user"
    as_user=(setpriv --reuid="$user" --regid="$user" --clear-groups)
  fi
  SWAY_RUNTIME=$(mktemp -d /tmp/orbelane-sway-XXXXXX)
  chmod 0700 "$SWAY_RUNTIME"
  [ "$(id -u)" -ne 0 ] || chown "$user" "$SWAY_RUNTIME"
  printf 'xwayland disable\noutput HEADLESS-1 resolution %s\n' "$1" \
    >"$SWAY_RUNTIME/sway.conf"
  chmod 644 "$SWAY_RUNTIME/sway.conf"
  "${as_user[@]}" env -i PATH="$PATH" HOME="$SWAY_RUNTIME" \
    XDG_RUNTIME_DIR="$SWAY_RUNTIME" WLR_BACKENDS=headless \
    WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    sway -c "$SWAY_RUNTIME/sway.conf" >/dev/null 2>&1 &
  SWAY_PID=$!
  for _ in $(seq 100); do
    socket=$(find "$SWAY_RUNTIME" -maxdepth 1 -type s -name 'wayland-*' |
      head -1)
    if [ -n "$socket" ]; then
      SWAY_DISPLAY=${socket##*/}
      return 0
    fi
    kill -0 "$SWAY_PID" 2>/dev/null || break
    sleep 0.1
  done
  echo "sway gave no socket in $SWAY_RUNTIME within 10 s" >&2
  return 1
}

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

await_holding_stops() {
  local blocked
  for _ in $(seq $(($2 * 20))); do
    blocked=$(awk '/^SigBlk:/ {print $2}' "/proc/$1/status" 2>/dev/null) ||
      return 1
    # SIGTERM is signal 15: bit 14 of the mask.
    [ -n "$blocked" ] && (((16#$blocked >> 14) & 1)) && return 0
    sleep 0.05
  done
  echo "process $1 did not hold back stop signals within $2 s" >&2
  return 1
}

await_end() {
  for _ in $(seq $(($2 * 10))); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$1" 2>/dev/null; then
    kill -KILL "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
    echo "$3: still running after $2 s" >&2
    return 1
  fi
  STATUS=0
  wait "$1" || STATUS=$?
}

# The Plasma wallpaper's QML module: Qt 5 Quick's development files (no KDE
# Frameworks' are needed). Not among BUILD_PACKAGES: the build leaves the
# wallpaper out without them, saying so.
PLASMA_BUILD_PACKAGES=(qtdeclarative5-dev)
# orbelane-wallpaper's: Wayland's client library and scanner, and xdg-shell
# (the layer-shell protocol's XML is in wallpaper/protocols/).
WAYLAND_BUILD_PACKAGES=(libwayland-dev wayland-protocols)
BUILD_PACKAGES=(cmake make g++ pkg-config freeglut3-dev libglu1-mesa-dev
  libgl-dev libegl-dev libpng-dev libx11-dev libxrandr-dev libgl1-mesa-dri
  libegl-mesa0
  libavcodec-dev libavformat-dev libswscale-dev libavutil-dev zlib1g-dev
  "${WAYLAND_BUILD_PACKAGES[@]}" libglib2.0-dev)
# Xorg's dummy driver gives the saver's test two monitors of its own sizes;
# the battery tests run a system bus of their own with a stand-in for UPower
# on it (dbus-daemon, python3-dbusmock) and flip its power with gdbus.
TEST_PACKAGES=(libgtest-dev libxtst-dev libxfixes-dev xvfb openbox apitrace
  shellcheck ffmpeg libxml2-utils librsvg2-bin chromium xserver-xorg-core
  xserver-xorg-video-dummy x11-xserver-utils dbus-daemon python3-dbusmock
  libglib2.0-bin xdotool)
# XScreenSaver's daemon alone, for the saver's tests: its recommended
# packages are not needed, and no collection of display programs is.
SCREENSAVER_PACKAGES=(xscreensaver)
# mate-screensaver and what its test runs it in: a D-Bus session with the
# settings store, without its recommended power manager.
MATE_SCREENSAVER_PACKAGES=(mate-screensaver dbus-daemon libglib2.0-bin
  dconf-service dconf-gsettings-backend)
# The web page: built with Debian's emscripten, tested in Chromium and
# Firefox ESR (Firefox on a private Xvfb).
WEB_BUILD_PACKAGES=(emscripten cmake make)
WEB_PACKAGES=("${WEB_BUILD_PACKAGES[@]}" chromium firefox-esr xvfb python3)
# The wallpaper's test: a headless compositor with a layer shell, its
# screenshot, background, idle and virtual-key tools, a terminal for a
# window, and jq to read the compositor's tree; without recommended
# packages (no Xwayland, no screen locker).
WAYLAND_TEST_PACKAGES=(sway grim swaybg swayidle wtype foot jq)
# A compositor without a layer shell, for the one line that says so.
NO_LAYER_SHELL_PACKAGES=(mutter dbus-daemon)
# orbelane.scr: Debian's MinGW-w64 cross-compiler, and NSIS for its
# installer; its tests run it under Wine (64-bit) on the tests' own X server.
WINDOWS_BUILD_PACKAGES=(g++-mingw-w64-x86-64 cmake make nsis)
WINDOWS_PACKAGES=("${WINDOWS_BUILD_PACKAGES[@]}" wine wine64)
# Phosh's compositor (wlroots), headless, for the wallpaper's phoc cases;
# grim, from the sway packages, takes its screenshots.
PHOC_TEST_PACKAGES=(phoc)
# KDE's KWin, run virtual in a D-Bus session of its own, for the wallpaper's
# KWin cases: the compositor, the session bus, and Plasma's Wayland
# protocols for the helper that turns its outputs off and on (its
# screenshots are taken over D-Bus by a helper built with GIO).
KDE_TEST_PACKAGES=(kwin-wayland dbus-daemon plasma-wayland-protocols)
# Plasma's desktop on that KWin, for the Plasma wallpaper's test: the shell
# and its folder desktop, the activity manager and kded5 it talks to, Qt's
# Wayland platform, the QML modules its desktop loads, and gdbus for its
# desktop scripts; without recommended packages.
PLASMA_TEST_PACKAGES=("${KDE_TEST_PACKAGES[@]}" plasma-workspace plasma-desktop
  kactivitymanagerd kded5 qtwayland5 qml-module-qtquick2
  qml-module-qtquick-controls2 qml-module-qtquick-layouts libglib2.0-bin)
# GNOME Shell, headless in a D-Bus session of its own, for the saver's
# GNOME cases: the shell, the buses, its Xwayland, a terminal to put over
# the saver's window, and xwininfo (its screenshots are taken over D-Bus by
# a helper built with GIO, which gdbus's idle-time calls beside).
GNOME_TEST_PACKAGES=(gnome-shell dbus-daemon xwayland xterm x11-utils
  libglib2.0-bin)
