#!/usr/bin/env bash
# The table in docs/hacking.md of where each script puts the programs against the
# scripts themselves: every folder a row names is one its script builds into.
#   script_folders_test.sh SOURCE_DIR
set -uo pipefail

if [ $# -ne 1 ]; then
    echo "usage: script_folders_test.sh SOURCE_DIR" >&2
    exit 2
fi
source_dir="$1"
failures=0 rows=0
# The rows: | `scripts/NAME` | `build/DIR/` ... |
while IFS= read -r row; do
    script="$(sed -nE 's/^\| `(scripts\/[a-z-]+)` \|.*/\1/p' <<<"$row")"
    [ -n "$script" ] || continue
    rows=$((rows + 1))
    for folder in $(grep -oE '`build/[a-z-]+/`' <<<"$row" | tr -d '`'); do
        if ! grep -qF "\$ROOT/${folder%/}\"" "$source_dir/$script"; then
            echo "FAIL: docs/hacking.md says $script builds into $folder; it does not" >&2
            failures=$((failures + 1))
        fi
    done
done <"$source_dir/docs/hacking.md"
if [ "$rows" -lt 5 ]; then
    echo "FAIL: the table of script folders in docs/hacking.md has $rows rows" >&2
    exit 1
fi
[ "$failures" -eq 0 ] || exit 1
echo "the $rows script folders of docs/hacking.md: as the scripts build"
