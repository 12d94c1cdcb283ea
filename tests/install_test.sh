#!/usr/bin/env bash
# cmake --install into a scratch DESTDIR under several prefixes: the saver
# and its settings file go where XScreenSaver looks for them, under /usr,
# whatever the prefix; the programs go under the prefix; orbelane-saver on
# the prefix's PATH is a relative link that reaches the saver; and what the
# install names is what it wrote in DESTDIR.
# Usage: install_test.sh BUILD-TREE
# "a && b || fail" fails when either does.
# shellcheck disable=SC2015
set -euo pipefail
tree=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

prefixes=(/usr/local /opt/orbelane /usr)
for prefix in "${prefixes[@]}"; do
  root=$scratch/root${prefix//\//-}
  mkdir "$root"
  if ! DESTDIR=$root cmake --install "$tree" --prefix "$prefix" \
    >"$scratch/log" 2>&1; then
    fail "$prefix: cmake --install failed: $(tail -3 "$scratch/log")"
    continue
  fi
  saver=$root/usr/libexec/xscreensaver/orbelane-saver
  [ -x "$saver" ] && [ ! -L "$saver" ] ||
    fail "$prefix: no saver in XScreenSaver's folder"
  [ -f "$root/usr/share/xscreensaver/config/orbelane-saver.xml" ] ||
    fail "$prefix: no settings file in XScreenSaver's folder"
  [ -x "$root$prefix/bin/orbelane" ] || fail "$prefix: no $prefix/bin/orbelane"
  link=$root$prefix/bin/orbelane-saver
  target=$(readlink "$link" || true)
  case $target in
    "") fail "$prefix: $prefix/bin/orbelane-saver is not a link" ;;
    /*) fail "$prefix: the link is absolute ($target)" ;;
    *)
      [ "$(realpath -m "$link")" = "$saver" ] ||
        fail "$prefix: the link ($target) does not reach the saver"
      ;;
  esac
  # Every file the install names is inside DESTDIR, and is all it wrote
  # there.
  manifest=$(sort "$tree/install_manifest.txt")
  written=$(cd "$root" && find . ! -type d | sed 's/^\.//' | sort)
  [ -n "$manifest" ] && [ "$manifest" = "$written" ] ||
    fail "$prefix: DESTDIR does not hold what the install names:" \
      "$(diff <(echo "$manifest") <(echo "$written") | head -5)"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failed" >&2
  exit 1
fi
echo "installed under ${prefixes[*]}: the saver and its settings file in" \
  "XScreenSaver's folders, its link relative"
