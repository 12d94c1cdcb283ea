#!/usr/bin/env bash
# Builds the Debian packages (orbelane, and orbelane-plasma with the Plasma
# wallpaper) with the distribution's hardening flags, checks them with
# lintian and the desktop and AppStream validators, installs it on
# this machine, runs the installed programs (the window and the saver on a
# private X server, the saver under XScreenSaver from its installed place
# with the programs: line of docs/x11-savers.md and its settings file read
# by xscreensaver-settings, and under mate-screensaver through its entry), and
# removes it again; orbelane-plasma is installed beside it, its files
# checked where plasmashell looks for them, and removed.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/common.sh
need_packages "${BUILD_PACKAGES[@]}" "${PLASMA_BUILD_PACKAGES[@]}" dpkg-dev \
  file lintian desktop-file-utils appstream libxml2-utils man-db xvfb xdotool \
  x11-utils
need_bare_packages "${SCREENSAVER_PACKAGES[@]}" || true
need_bare_packages "${MATE_SCREENSAVER_PACKAGES[@]}"
# What orbelane-plasma depends on, so that dpkg -i finds it there.
need_bare_packages "${PLASMA_TEST_PACKAGES[@]}" qml-module-org-kde-kirigami2

# The installed programs ask the system bus about the battery: here they
# find none, and the machine's is never asked.
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/orbelane-no-bus
fail() { echo "package test: $*" >&2; exit 1; }
for package in orbelane orbelane-plasma; do
  if installed "$package"; then
    fail "an orbelane package is installed here already; this test installs" \
      "and removes its own, so remove that one first (apt remove $package)"
  fi
done

scratch=$(mktemp -d)
chmod 755 "$scratch"
XVFB_PID="" program="" daemon="" ours="" mate_xvfb=""
cleanup() {
  for pid in $program $daemon $XVFB_PID $mate_xvfb; do
    kill "$pid" 2>/dev/null || true
  done
  # Purged: the idle screen's autostart entry is a conffile.
  [ -n "$ours" ] && as_root dpkg -P orbelane-plasma orbelane >/dev/null 2>&1
  as_root rm -rf "$scratch"
}
trap cleanup EXIT

# Debian's hardening: fortified functions, stack protector, full RELRO and
# bind-now. CMake takes CXXFLAGS and LDFLAGS from the environment when it
# first configures a tree; the preprocessor flags go in with CXXFLAGS.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CXXFLAGS LDFLAGS
rm -rf build-package
cmake -S . -B build-package -DORBELANE_TESTS=OFF -DORBELANE_WERROR=ON \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-package -j"$(nproc)" >/dev/null
unset CXXFLAGS LDFLAGS
(cd build-package && cpack >"$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls build-package/orbelane_*.deb)
plasma_deb=$(ls build-package/orbelane-plasma_*.deb)
# The packages a package's Depends names, one a line, the alternatives of a
# choice each on its own, without versions.
depends_of() {
  dpkg-deb -f "$1" Depends | sed 's/[,|]/\n/g' |
    sed 's/([^)]*)//; s/^[[:space:]]*//; s/[[:space:]]*$//' | sed '/^$/d'
}
for built in "$deb" "$plasma_deb"; do
  echo "built $built"
  dpkg-deb -f "$built" Depends Suggests
  # Each package is named once.
  depends=$(depends_of "$built")
  twice=$(sort <<<"$depends" | uniq -d | paste -sd ' ')
  [ -z "$twice" ] || fail "$built: Depends names $twice more than once"
  echo "Depends names each of its $(wc -l <<<"$depends") packages once"
  lint=0
  report=$(lintian -EIL +pedantic --fail-on error "$built" 2>&1) || lint=$?
  grep -v 'running with root privileges' <<<"$report" || true
  [ "$lint" -eq 0 ] || fail "lintian found errors in $built"
  if grep -E 'hardening-no-(bindnow|fortify-functions|relro|pie)' \
    <<<"$report"; then
    fail "$built built without the distribution's hardening"
  fi
done
# GIO's library is among orbelane's, as the saver and the wallpaper open it
# as they run.
grep -qx 'libglib2.0-0' <<<"$(depends_of "$deb")" ||
  fail "Depends does not name libglib2.0-0"
# Qt is orbelane-plasma's alone.
if dpkg-deb -f "$deb" Depends | grep -q libqt5; then
  fail "orbelane depends on Qt: $(dpkg-deb -f "$deb" Depends)"
fi
if dpkg-deb -c "$deb" | grep -E 'plasma|qml'; then
  fail "orbelane holds the Plasma wallpaper's files"
fi
desktop-file-validate data/orbelane.desktop
desktop-file-validate data/orbelane-idle.desktop
# A screensaver entry has only the Screensaver category, which the
# validator hints at but accepts.
desktop-file-validate data/orbelane-saver.desktop |
  grep -v 'does not contain a registered main category' || true
# Also with the network: it has no address that would have to answer.
for net in --no-net ""; do
  appstreamcli validate ${net:+"$net"} data/orbelane.metainfo.xml >/dev/null ||
    fail "the AppStream metainfo does not validate ${net:-with the network}"
done
xmllint --noout data/orbelane-saver.xml

as_root dpkg -i "$deb" "$plasma_deb" >/dev/null
ours=yes
# The wallpaper where plasmashell looks for it: its package (whose Id is
# its folder's name) and the QML module in Qt's QML folder.
plasma_dir=/usr/share/plasma/wallpapers/org.orbelane.wallpaper
qml_dir=$(/usr/lib/qt5/bin/qmake -query QT_INSTALL_QML)/org/orbelane/picture
for file in "$plasma_dir"/metadata.json "$plasma_dir"/contents/ui/main.qml \
  "$plasma_dir"/contents/ui/config.qml "$plasma_dir"/contents/config/main.xml \
  "$qml_dir"/qmldir "$qml_dir"/liborbelane-picture.so \
  /usr/share/doc/orbelane-plasma/copyright; do
  [ -f "$file" ] || fail "$file is missing"
done
[ "$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["KPlugin"]["Id"])' \
  "$plasma_dir/metadata.json")" = org.orbelane.wallpaper ] ||
  fail "the wallpaper's Id is not its folder's name"
echo "orbelane-plasma installed where plasmashell finds it"
as_root dpkg -P orbelane-plasma >/dev/null
for file in "$plasma_dir" "$qml_dir"; do
  [ ! -e "$file" ] || fail "$file left after orbelane-plasma's removal"
done
# The seeds XScreenSaver's settings name in the seed field's label are the
# ones the saver takes: with no display, a value it takes is status 1, one
# it refuses status 2. The field is text, so that a seed is written as typed.
settings=/usr/share/xscreensaver/config/orbelane-saver.xml
label=$(xmllint --xpath 'string(//string[@id="seed"]/@_label)' "$settings")
read -r low high <<<"$(sed -n 's/^Seed (\([0-9]*\) to \([0-9]*\))$/\1 \2/p' <<<"$label")" || true
[ -n "$high" ] || fail "no seed range in the seed field's label \"$label\""
for value in "$low:1" "$high:1" "$((high + 1)):2" "$((low - 1)):2"; do
  status=0
  env -u DISPLAY /usr/libexec/xscreensaver/orbelane-saver --seed "${value%:*}" \
    2>/dev/null || status=$?
  [ "$status" -eq "${value#*:}" ] ||
    fail "the settings' seed ${value%:*}: status $status, not ${value#*:}"
done
echo "the settings' seeds $low to $high are the saver's"
# And so is each of its switches.
switches=$(xmllint --xpath '//boolean/@arg-set' "$settings" |
  sed -n 's/^ *arg-set="\(.*\)"$/\1/p')
[ -n "$switches" ] || fail "no switches read from $settings"
while read -r switch; do
  status=0
  # shellcheck disable=SC2086 # the switch's words, as XScreenSaver splits them
  env -u DISPLAY /usr/libexec/xscreensaver/orbelane-saver $switch \
    2>/dev/null || status=$?
  [ "$status" -eq 1 ] || fail "the settings' switch $switch: status $status"
done <<<"$switches"
echo "the settings' switches are the saver's: $(tr '\n' ' ' <<<"$switches")"
saver=/usr/libexec/xscreensaver/orbelane-saver
for file in /usr/bin/orbelane /usr/bin/orbelane-still "$saver" \
  /usr/bin/orbelane-wallpaper /usr/share/man/man6/orbelane-wallpaper.6.gz \
  /usr/bin/orbelane-add-to-xscreensaver /usr/bin/orbelane-saver \
  /usr/share/man/man6/orbelane-add-to-xscreensaver.6.gz \
  /usr/share/applications/orbelane.desktop \
  /usr/share/applications/screensavers/orbelane-saver.desktop \
  /usr/share/xscreensaver/config/orbelane-saver.xml \
  /usr/share/metainfo/invalid.example.orbelane.metainfo.xml \
  /usr/share/icons/hicolor/{48x48,128x128,256x256}/apps/orbelane.png \
  /usr/share/man/man6/orbelane{,-saver,-still}.6.gz \
  /usr/share/doc/orbelane/copyright /usr/share/doc/orbelane/changelog.gz \
  /usr/bin/orbelane-idle /usr/share/man/man6/orbelane-idle.6.gz \
  /etc/xdg/autostart/orbelane-idle.desktop; do
  [ -f "$file" ] || fail "$file is missing"
done
[ "$(command -v orbelane)" = /usr/bin/orbelane ] || fail "orbelane not on PATH"
# The saver as a command too, for --root from a shell.
[ "$(readlink -f "$(command -v orbelane-saver)")" = "$saver" ] ||
  fail "orbelane-saver on PATH is not $saver"
for page in orbelane orbelane-saver orbelane-still orbelane-wallpaper \
  orbelane-add-to-xscreensaver orbelane-idle; do
  warnings=$(MANWIDTH=80 man --warnings -l "/usr/share/man/man6/$page.6.gz" \
    2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man page $page: $warnings"
done

# The hardened build draws the same bytes as the test build.
orbelane-still --ticks 200 --size 320x240 --output "$scratch/still.png"
[ -s "$scratch/still.png" ] || fail "orbelane-still wrote nothing"
if [ -x build-test/orbelane-still ]; then
  build-test/orbelane-still --ticks 200 --size 320x240 \
    --output "$scratch/test-build.png"
  cmp -s "$scratch/still.png" "$scratch/test-build.png" ||
    fail "the packaged orbelane-still draws other bytes than the test build"
  echo "packaged and test builds draw the same still"
fi

# The wallpaper answers, and with no compositor ends in one line.
orbelane-wallpaper --version >/dev/null || fail "orbelane-wallpaper --version"
status=0
env -u WAYLAND_DISPLAY -u WAYLAND_SOCKET XDG_RUNTIME_DIR="$scratch" \
  orbelane-wallpaper 2>"$scratch/wallpaper.err" || status=$?
if [ "$status" -ne 1 ] || [ "$(wc -l <"$scratch/wallpaper.err")" -ne 1 ]; then
  fail "installed wallpaper without a compositor: status $status"
fi
echo "installed wallpaper: --version, and status 1 without a compositor"

# The idle screen answers, and with no idle monitor ends in one line.
orbelane-idle --version >/dev/null || fail "orbelane-idle --version"
status=0
DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/orbelane-no-bus \
  orbelane-idle 2>"$scratch/idle.err" || status=$?
if [ "$status" -ne 1 ] || [ "$(wc -l <"$scratch/idle.err")" -ne 1 ]; then
  fail "installed idle screen without an idle monitor: status $status"
fi
echo "installed idle screen: --version, and status 1 without an idle monitor"

start_xvfb 1024x768 || fail "Xvfb did not start"
export DISPLAY=$XVFB_DISPLAY
orbelane &
program=$!
window=$(timeout 10 xdotool search --sync --name '^Orbelane$' | head -1) ||
  fail "no Orbelane window"
class=$(xprop -id "$window" WM_CLASS)
[ "$class" = 'WM_CLASS(STRING) = "orbelane", "Orbelane"' ] ||
  fail "window class: $class"
sleep 1
xdotool key q
await_end "$program" 10 "installed orbelane after the q key" || fail "no end"
program=""
[ "$STATUS" -eq 0 ] || fail "installed orbelane ended with status $STATUS"
echo "installed orbelane started, had its class and quit with status 0"

"$saver" --root &
program=$!
await_holding_stops "$program" 10 || fail "the installed saver did not start"
sleep 1
kill -TERM "$program"
await_end "$program" 10 "installed saver after SIGTERM" || fail "no end"
program=""
[ "$STATUS" -eq 0 ] || fail "installed saver ended with status $STATUS"
echo "installed saver drew on the root window and ended with status 0"

# Whether the screen shows the growing canvas, for the daemons' runs.
screen_grows=build-test/tests/screen_grows
if [ ! -x "$screen_grows" ]; then
  cmake -S . -B build-test -DORBELANE_WERROR=ON >/dev/null
  cmake --build build-test --target screen_grows >/dev/null ||
    fail "cannot build $screen_grows"
fi

# The XScreenSaver step of docs/x11-savers.md, followed as a user with no
# ~/.xscreensaver yet: the command adds Orbelane to the list, the user chooses it (here with
# -select, as the settings' list would), and the daemon finds the saver by
# its bare name in its own folder.
if command -v xscreensaver >/dev/null && [ "$(id -u)" -eq 0 ]; then
  step=$(grep -m1 -x ' *orbelane-add-to-xscreensaver' docs/x11-savers.md | sed 's/^ *//')
  [ "$step" = orbelane-add-to-xscreensaver ] ||
    fail "no XScreenSaver step in docs/x11-savers.md"
  home=$scratch/xscreensaver-home
  mkdir "$home"
  as_root chown nobody:nogroup "$home"
  as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups env
    HOME="$home")
  "${as_nobody[@]}" "$step" || fail "the guide's $step failed"
  grep -q '^[[:space:]]*"Orbelane"  orbelane-saver --root' "$home/.xscreensaver" ||
    fail "$step did not add Orbelane"
  # The entries of the list, Orbelane the last.
  count=$(awk '/^programs:/ { inside = 1; next }
               inside { n++; if ($0 !~ /\\$/) exit } END { print n }' \
    "$home/.xscreensaver")
  "${as_nobody[@]}" xscreensaver -no-splash -verbose >"$scratch/daemon.log" 2>&1 &
  daemon=$!
  answered=""
  for _ in $(seq 100); do
    if "${as_nobody[@]}" timeout 5 xscreensaver-command -version >/dev/null 2>&1; then
      answered=yes
      break
    fi
    sleep 0.2
  done
  [ -n "$answered" ] || fail "XScreenSaver did not answer within 20 s"
  "${as_nobody[@]}" timeout 10 xscreensaver-command -select "$count" \
    >/dev/null || fail "XScreenSaver did not take the choice of Orbelane"
  found=""
  for _ in $(seq 100); do
    # Only the daemon's user's: other users may run the saver too.
    found=$(pgrep -x -u nobody orbelane-saver || true)
    [ -n "$found" ] && break
    sleep 0.1
  done
  [ -n "$found" ] || fail "XScreenSaver did not start the installed saver"
  "$screen_grows" 20 || fail "no growing canvas under XScreenSaver"
  "${as_nobody[@]}" timeout 10 xscreensaver-command -deactivate >/dev/null ||
    fail "XScreenSaver did not take the deactivation"
  grep -q 'forked "orbelane-saver --root"' "$scratch/daemon.log" ||
    fail "the daemon's log does not show the guide's command"
  echo "XScreenSaver ran the installed saver by its bare name"

  # The settings program reads the settings file as XScreenSaver parses
  # it, and warns of what it does not know; it previews the saver, chosen
  # as choosing it there writes it.
  printf 'mode: one\nselected: %d\n' $((count - 1)) >>"$home/.xscreensaver"
  "${as_nobody[@]}" timeout 10 dbus-run-session -- \
    xscreensaver-settings --debug >"$scratch/settings.log" 2>&1 || true
  grep -q 'reading /usr/share/xscreensaver/config/orbelane-saver.xml' \
    "$scratch/settings.log" || fail "xscreensaver-settings did not read it"
  if grep 'WARNING.*orbelane-saver' "$scratch/settings.log"; then
    fail "xscreensaver-settings warns of the settings file"
  fi
  grep -q 'forked [0-9]* (orbelane-saver)' "$scratch/settings.log" ||
    fail "xscreensaver-settings did not preview the saver"
  echo "xscreensaver-settings read the settings file without a warning" \
    "and previewed the saver"
  # The daemon ended, and its saver with it, before the next host's step
  # watches savers of the same user.
  kill -TERM "$daemon" 2>/dev/null || true
  await_end "$daemon" 10 "XScreenSaver's daemon after SIGTERM" ||
    fail "XScreenSaver's daemon did not end"
  daemon=""
  for _ in $(seq 100); do
    pgrep -x -u nobody orbelane-saver >/dev/null || break
    sleep 0.1
  done
  if pgrep -x -u nobody orbelane-saver >/dev/null; then
    fail "a saver of XScreenSaver's still runs once the daemon has ended"
  fi
fi

# mate-screensaver, as a MATE session runs it, for an ordinary user in a
# D-Bus session of its own: the installed entry is the theme, and each
# activation shows the growing canvas; each deactivation leaves no saver.
mate_home=$scratch/mate
mkdir -p "$mate_home"
cp "$screen_grows" "$mate_home/screen_grows"
cat >"$mate_home/cycles.sh" <<'CYCLES'
#!/usr/bin/env bash
# Run in the D-Bus session as the ordinary user; $1 is the number of cycles.
set -euo pipefail
schema=org.mate.screensaver
gsettings set $schema themes "['screensavers-orbelane-saver']"
gsettings set $schema mode single
gsettings set $schema lock-enabled false
gsettings set $schema idle-activation-enabled false
mate-screensaver --no-daemon --debug >"$HOME/mate-screensaver.log" 2>&1 &
daemon=$!
trap 'kill $daemon 2>/dev/null || true' EXIT
# The savers this daemon started, whatever else runs as the same user.
ours() {
  local pid up
  for pid in $(pgrep -u "$(id -u)" -x orbelane-saver); do
    up=$pid
    while [ -n "$up" ] && [ "$up" -gt 1 ]; do
      if [ "$up" = "$daemon" ]; then
        echo "$pid"
        break
      fi
      up=$(ps -o ppid= -p "$up" | tr -d ' ' || true)
    done
  done
}
for _ in $(seq 100); do
  mate-screensaver-command --query >/dev/null 2>&1 && break
  sleep 0.2
done
for cycle in $(seq "$1"); do
  mate-screensaver-command --activate ||
    { echo "cycle $cycle: --activate failed"; exit 1; }
  "$HOME/screen_grows" 20 || { echo "cycle $cycle: no canvas"; exit 1; }
  [ -n "$(ours)" ] || { echo "cycle $cycle: no saver running"; exit 1; }
  status=0
  mate-screensaver-command --deactivate || status=$?
  [ "$status" -eq 0 ] ||
    { echo "cycle $cycle: --deactivate ended with $status"; exit 1; }
  for _ in $(seq 50); do
    [ -n "$(ours)" ] || break
    sleep 0.1
  done
  if [ -n "$(ours)" ]; then
    echo "cycle $cycle: the saver still runs after deactivation"
    exit 1
  fi
done
grep -q "Setting command for job: 'orbelane-saver --root'" \
  "$HOME/mate-screensaver.log" ||
  { echo "mate-screensaver did not take the entry's command"; exit 1; }
# The saver writes to standard error only when something went wrong.
if grep 'command output: .*orbelane-saver' "$HOME/mate-screensaver.log"; then
  exit 1
fi
echo "mate-screensaver: $1 cycles, each showed the growing canvas and" \
  "ended the saver"
CYCLES
chmod -R a+rX "$mate_home"
as_root chown -R nobody:nogroup "$mate_home"
# A server of its own: XScreenSaver's daemon may still watch the first.
first_xvfb=$XVFB_PID
start_xvfb 1024x768 || fail "Xvfb for mate-screensaver did not start"
mate_xvfb=$XVFB_PID XVFB_PID=$first_xvfb
# dconf reads HOME when the session starts it, so HOME is set before.
as_root timeout 300 setpriv --reuid=nobody --regid=nogroup --clear-groups \
  env -i HOME="$mate_home" PATH=/usr/bin:/bin DISPLAY="$XVFB_DISPLAY" \
  XDG_CURRENT_DESKTOP=MATE LIBGL_ALWAYS_SOFTWARE=1 \
  dbus-run-session -- bash "$mate_home/cycles.sh" 10 2>"$scratch/mate.err" ||
  { tail -n 40 "$scratch/mate.err" "$mate_home/mate-screensaver.log" >&2
    fail "mate-screensaver did not run the saver"; }
kill "$mate_xvfb"
mate_xvfb=""

as_root dpkg -r orbelane >/dev/null
ours=""
for file in /usr/bin/orbelane /usr/bin/orbelane-still "$saver" \
  /usr/bin/orbelane-wallpaper /usr/share/man/man6/orbelane-wallpaper.6.gz \
  /usr/bin/orbelane-add-to-xscreensaver /usr/bin/orbelane-saver \
  /usr/share/man/man6/orbelane-add-to-xscreensaver.6.gz \
  /usr/share/applications/orbelane.desktop /usr/bin/orbelane-idle; do
  [ ! -e "$file" ] || fail "$file left after removal"
done
# The autostart entry, a conffile, goes with the purge.
as_root dpkg -P orbelane >/dev/null
[ ! -e /etc/xdg/autostart/orbelane-idle.desktop ] ||
  fail "/etc/xdg/autostart/orbelane-idle.desktop left after purge"
echo "package installed, ran and removed cleanly"
