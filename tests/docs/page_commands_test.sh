#!/usr/bin/env bash
# A page's commands, run as a reader runs them, in a copy of the sources as a fresh clone has them
# (committed, so that the release's build record names a commit):
#   tests/docs/page_commands_test.sh PAGE
# PAGE is relative to the sources, such as docs/release.md; see page_commands.py for its marks.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
copy=$(mktemp -d /tmp/zelquor-page-copy-XXXXXX)
# A page that runs Wine in the copy may leave programs running when one of its blocks fails: each
# of its prefixes' servers is ended, with that prefix's programs, before the copy goes.
finish() {
  local prefix
  while IFS= read -r prefix; do
    (ZQ_WINE_HOME=$(dirname "$prefix") && source "$root/scripts/wine_env.sh" &&
      "$WINESERVER" -k 2>/dev/null)
  done < <(find "$copy" -name system.reg -path '*/prefix/system.reg' -printf '%h\n')
  rm -rf "$copy"
}
trap finish EXIT
(cd "$root" && git ls-files -z --cached --others --exclude-standard |
  xargs -0 cp --parents -t "$copy") || { echo "FAIL: the sources could not be copied"; exit 1; }
(cd "$copy" && git init -q && git add -A &&
  git -c user.name=test -c user.email=test@invalid commit -qm "page test") ||
  { echo "FAIL: the copy could not be committed"; exit 1; }
python3 "$root/tests/docs/page_commands.py" "$copy/$1" "$copy"
