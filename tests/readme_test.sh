#!/usr/bin/env bash
# The README's steps for a newcomer hold: the packages its Installing section
# has a newcomer install are the ones the tools install for the build.
# Usage: readme_test.sh SOURCE_FOLDER
set -euo pipefail
cd "$1"
. tools/common.sh
# The words of the apt-get command, with its continued lines.
readme=$(sed -n '/^## Installing/,/^## /p' README.md |
  sed -n '/sudo apt-get install/,/[^\\]$/p' | tr -d '\134' |
  tr -s ' \n' '\n' | grep -v -x -e '' -e sudo -e apt-get -e install | sort)
tools=$(printf '%s\n' "${BUILD_PACKAGES[@]}" | sort)
if [ "$readme" != "$tools" ]; then
  echo "README's build packages differ from tools/common.sh's BUILD_PACKAGES:" >&2
  diff <(echo "$readme") <(echo "$tools") >&2 || true
  exit 1
fi
echo "README names the ${#BUILD_PACKAGES[@]} build packages"
