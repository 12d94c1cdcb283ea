#!/usr/bin/env bash
# Builds the Debian package, checks it with lintian, installs it on this
# machine, runs the installed programs (the window on a private X server),
# and removes it again.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/packages.sh
need_packages "${BUILD_PACKAGES[@]}" dpkg-dev file lintian \
  desktop-file-utils man-db xvfb xdotool

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
scratch=$(mktemp -d)
xvfb=""
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  if dpkg-query -W -f='${Status}' orbelane 2>/dev/null | grep -q installed; then
    "${sudo[@]}" dpkg -r orbelane >/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "package test: $*" >&2; exit 1; }

cmake -S . -B build-package -DORBELANE_TESTS=OFF -DORBELANE_BENCHMARKS=OFF \
  -DORBELANE_WERROR=ON \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-package -j"$(nproc)" >/dev/null
(cd build-package && rm -f ./*.deb && cpack >/dev/null 2>&1)
deb=$(ls build-package/orbelane_*.deb)
echo "built $deb"
dpkg-deb -f "$deb" Depends
lint=0
report=$(lintian --fail-on error "$deb" 2>&1) || lint=$?
grep -v 'running with root privileges' <<<"$report" || true
[ "$lint" -eq 0 ] || fail "lintian found errors"
desktop-file-validate data/orbelane.desktop

"${sudo[@]}" dpkg -i "$deb" >/dev/null
for file in /usr/bin/orbelane /usr/bin/orbelane-still \
  /usr/share/applications/orbelane.desktop \
  /usr/share/icons/hicolor/256x256/apps/orbelane.png \
  /usr/share/man/man6/orbelane.6.gz /usr/share/man/man6/orbelane-still.6.gz \
  /usr/share/doc/orbelane/copyright /usr/share/doc/orbelane/changelog.gz; do
  [ -f "$file" ] || fail "$file is missing"
done
[ "$(command -v orbelane)" = /usr/bin/orbelane ] || fail "orbelane not on PATH"
for page in orbelane orbelane-still; do
  warnings=$(MANWIDTH=80 man --warnings -l "/usr/share/man/man6/$page.6.gz" \
    2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man page $page: $warnings"
done

orbelane-still --ticks 20 --size 64x48 --output "$scratch/still.png"
[ -s "$scratch/still.png" ] || fail "orbelane-still wrote nothing"

exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
read -r -t 10 display <&3 || fail "Xvfb did not start"
DISPLAY=:$display orbelane &
program=$!
DISPLAY=:$display timeout 10 xdotool search --sync --name '^Orbelane$' \
  >/dev/null || fail "no Orbelane window"
sleep 1
DISPLAY=:$display xdotool key q
status=0
wait "$program" || status=$?
[ "$status" -eq 0 ] || fail "installed orbelane ended with status $status"
echo "installed orbelane started and quit with status 0"

"${sudo[@]}" dpkg -r orbelane >/dev/null
for file in /usr/bin/orbelane /usr/bin/orbelane-still \
  /usr/share/applications/orbelane.desktop; do
  [ ! -e "$file" ] || fail "$file left after removal"
done
echo "package installed, ran and removed cleanly"
