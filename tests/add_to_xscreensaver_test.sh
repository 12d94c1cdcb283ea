#!/usr/bin/env bash
# orbelane-add-to-xscreensaver on the ~/.xscreensaver files a user may have:
# none, one XScreenSaver wrote, one of a few lines, one behind a link; run
# twice; and the failures, each one line that leaves the file as it was.
# Usage: add_to_xscreensaver_test.sh COMMAND
# The backslashes in quotes end XScreenSaver's lines; "a && b || fail" fails
# when either does.
# shellcheck disable=SC1003,SC2015
set -euo pipefail
command=$1
umask 022
defaults=/etc/X11/app-defaults/XScreenSaver
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# Runs the command for the home $1, keeping its status, output and errors.
run() {
  status=0
  HOME=$1 timeout 10 "$command" "${@:2}" >"$scratch/out" 2>"$scratch/err" ||
    status=$?
}
# The programs: list of $1, one entry a line, without the escapes that end
# the lines.
entries() {
  awk '!inside && /^[ \t]*\*?programs[ \t]*:/ {
         inside = 1; sub(/^[ \t]*\*?programs[ \t]*:/, "") }
       inside {
         line = $0; sub(/[ \t]*(\\n)*\\?$/, "", line); sub(/^[ \t]+/, "", line)
         if (line != "") print line
         if ($0 !~ /\\$/) exit }' "$1"
}
orbelane='"Orbelane"  orbelane-saver --root'

# The files XScreenSaver's settings write: settings, then the list.
written=$scratch/written.xscreensaver
printf '%s\n' '# XScreenSaver Preferences File' 'mode:		one' \
  'selected:	1' 'timeout:	0:10:00' 'programs:								      \' \
  '				maze -root				    \n\' \
  '- GL: 				superquadrics -root			    \n\' \
  '				attraction -root			    \n\n' \
  'pointerHysteresis:	10' >"$written"

# A table of files: name, content; each gets the entry at the end of its list
# and keeps every other line.
declare -A files=(
  [written]=$(cat "$written")
  [list-on-one-line]='programs: maze -root'
  [empty-list]=$'lock: False\nprograms:'
  [no-final-newline]=$'programs: \\\n  maze -root \\n\\\n  attraction -root \\n'
)
for name in "${!files[@]}"; do
  home=$scratch/$name
  mkdir "$home"
  printf '%s' "${files[$name]}" >"$home/.xscreensaver"
  [ "$name" = no-final-newline ] || echo >>"$home/.xscreensaver"
  before=$(entries "$home/.xscreensaver")
  cp "$home/.xscreensaver" "$scratch/$name.before"
  run "$home"
  [ "$status" -eq 0 ] || fail "$name: status $status: $(cat "$scratch/err")"
  [ "$(wc -l <"$scratch/out")" -eq 1 ] || fail "$name: not one line"
  expected=$(printf '%s\n%s' "$before" "$orbelane" | sed '/^$/d')
  [ "$(entries "$home/.xscreensaver")" = "$expected" ] ||
    fail "$name: the list is not the old one with Orbelane at its end"
  # Every line outside the list is where it was.
  if ! diff <(grep -v -e '\\$' -e '\\n$' -e '^programs:' "$scratch/$name.before") \
    <(grep -v -e '\\$' -e '\\n$' -e '^programs:' "$home/.xscreensaver") >/dev/null; then
    fail "$name: lines outside the list changed"
  fi
  # Again: nothing changes.
  cp "$home/.xscreensaver" "$scratch/$name.after"
  run "$home"
  grep -q 'already' "$scratch/out" && [ "$status" -eq 0 ] ||
    fail "$name: the second run said: $(cat "$scratch/out" "$scratch/err")"
  cmp -s "$home/.xscreensaver" "$scratch/$name.after" ||
    fail "$name: the second run changed the file"
done
grep -q '^selected:	1$' "$scratch/written/.xscreensaver" ||
  fail "written: the chosen screensaver's setting changed"

# No file, and a file without a list: XScreenSaver's own list, then Orbelane.
for name in no-file settings-only; do
  home=$scratch/$name
  mkdir "$home"
  [ "$name" = no-file ] || printf 'lock: False\nmode: random' >"$home/.xscreensaver"
  run "$home"
  if [ ! -r "$defaults" ]; then
    [ "$status" -eq 1 ] && grep -q 'install xscreensaver' "$scratch/err" ||
      fail "$name without XScreenSaver: status $status: $(cat "$scratch/err")"
    continue
  fi
  [ "$status" -eq 0 ] || fail "$name: status $status: $(cat "$scratch/err")"
  expected=$(printf '%s\n%s' "$(entries "$defaults")" "$orbelane")
  [ "$(entries "$home/.xscreensaver")" = "$expected" ] ||
    fail "$name: the list is not XScreenSaver's own with Orbelane at its end"
  [ "$(stat -c %a "$home/.xscreensaver")" = 644 ] ||
    fail "$name: mode $(stat -c %a "$home/.xscreensaver"), not 644 (umask 022)"
  if [ "$name" = settings-only ]; then
    [ "$(head -2 "$home/.xscreensaver")" = $'lock: False\nmode: random' ] ||
      fail "settings-only: the settings did not stay"
  fi
done

# A link stays a link, and the file it names gets the entry, keeping its mode.
home=$scratch/linked
mkdir -p "$home" "$scratch/dotfiles"
cp "$written" "$scratch/dotfiles/xscreensaver"
chmod 640 "$scratch/dotfiles/xscreensaver"
ln -s ../dotfiles/xscreensaver "$home/.xscreensaver"
run "$home"
[ "$status" -eq 0 ] || fail "linked: status $status: $(cat "$scratch/err")"
[ -L "$home/.xscreensaver" ] || fail "linked: the link was replaced"
entries "$scratch/dotfiles/xscreensaver" | grep -qxF "$orbelane" ||
  fail "linked: the file the link names has no Orbelane"
[ "$(stat -c %a "$scratch/dotfiles/xscreensaver")" = 640 ] ||
  fail "linked: the file's mode changed"
[ -z "$(find "$scratch/dotfiles" "$home" -name '.xscreensaver.*')" ] ||
  fail "linked: a temporary file was left"

# Failures: one line, a status, and the file as it was.
home=$scratch/unclosed
mkdir "$home"
printf 'programs: \\\n  maze -root \\n\\' >"$home/.xscreensaver"
cp "$home/.xscreensaver" "$scratch/unclosed.before"
declare -A failing=(
  ["unclosed list"]="1 $home"
  ["a folder named .xscreensaver"]="1 $scratch/folder"
  ["a home it cannot write in"]="1 /proc/self"
  ["an argument"]="2 $home extra"
  ["an option"]="2 $home --all"
)
mkdir -p "$scratch/folder/.xscreensaver"
for case in "${!failing[@]}"; do
  read -r want where extra <<<"${failing[$case]}"
  run "$where" ${extra:+"$extra"}
  [ "$status" -eq "$want" ] || fail "$case: status $status, not $want"
  [ "$(wc -l <"$scratch/err")" -eq 1 ] && [ ! -s "$scratch/out" ] ||
    fail "$case: not one line on standard error: $(cat "$scratch/err")"
done
cmp -s "$home/.xscreensaver" "$scratch/unclosed.before" ||
  fail "unclosed list: the file changed"
[ -z "$(find "$home" -name '.xscreensaver.*')" ] ||
  fail "unclosed list: a temporary file was left"

if [ "$failures" -ne 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "every case passed"
