#!/usr/bin/env bash
# Every manual page of the family names each of the others under SEE ALSO,
# so whichever page a user opens first leads to the whole family.
# Usage: man_pages_test.sh SOURCE_FOLDER
set -euo pipefail
cd "$1/data"
pages=(*.6)
failed=0
for page in "${pages[@]}"; do
  see_also=$(sed -n '/^\.SH SEE ALSO/,/^\.SH /p' "$page" | tr -d '\134')
  for other in "${pages[@]}"; do
    [ "$other" = "$page" ] && continue
    name=${other%.6}
    if ! grep -q -x -e "\.BR $name (6)," -e "\.BR $name (6)" <<<"$see_also"; then
      echo "$page: SEE ALSO does not name $name(6)" >&2
      failed=1
    fi
  done
done
[ "$failed" -eq 0 ] || exit 1
echo "each of the ${#pages[@]} pages names the other $((${#pages[@]} - 1))"
