#!/usr/bin/env bash
# The README's steps for a newcomer hold: the packages its Installing section
# has a newcomer install are the ones the tools install for the build; and
# every file or picture the README and the guides in docs/ link to by a
# relative path is there, so a moved or missing one is named.
# Usage: readme_test.sh SOURCE_FOLDER
set -euo pipefail
cd "$1"
. tools/common.sh
failed=0
# The words of the apt-get command, with its continued lines.
readme=$(sed -n '/^## Installing/,/^## /p' README.md |
  sed -n '/sudo apt-get install/,/[^\\]$/p' | tr -d '\134' |
  tr -s ' \n' '\n' | grep -v -x -e '' -e sudo -e apt-get -e install | sort)
tools=$(printf '%s\n' "${BUILD_PACKAGES[@]}" | sort)
if [ "$readme" != "$tools" ]; then
  echo "README's build packages differ from tools/common.sh's BUILD_PACKAGES:" >&2
  diff <(echo "$readme") <(echo "$tools") >&2 || true
  failed=1
fi

# Markdown links and images, [text](target) and ![alt](target), outside
# code spans (which may run over a line's end); a target is taken relative
# to the file that links it, without a title or a #fragment after it.
targets() {
  # shellcheck disable=SC2016 # backticks of Markdown, not of the shell
  tr '\n' '\a' <"$1" | sed 's/`[^`]*`//g' | tr '\a' '\n' |
    grep -o '\]([^)]*)' | sed 's/^](//; s/)$//; s/[[:space:]].*//; s/#.*//' ||
    true
}
documents=(README.md docs/*.md)
links=0
for document in "${documents[@]}"; do
  folder=$(dirname "$document")
  while IFS= read -r target; do
    case $target in
    '' | *://* | mailto:*) continue ;;
    esac
    links=$((links + 1))
    if [ ! -e "$folder/$target" ]; then
      where=$target
      [ "$folder" = . ] || where="$target ($folder/$target)"
      echo "$document links $where, which is not there" >&2
      failed=1
    fi
  done < <(targets "$document")
done
[ "$links" -gt 0 ] || { echo "no links found in ${documents[*]}" >&2; exit 1; }
[ "$failed" -eq 0 ] || exit 1
echo "README names the ${#BUILD_PACKAGES[@]} build packages;" \
  "the $links local links of ${#documents[@]} documents are there"
