#!/usr/bin/env bash
# The bench's targets have one home, the TARGETS table of scripts/bench; the
# table of docs/hacking.md quotes it row for row (name, bound, what), and
# every target the bench's rows judge by name is one of it.
#   bench_targets_test.sh SOURCE_DIR
set -euo pipefail
export LC_ALL=C
source_dir="$1"
bench="$source_dir/scripts/bench" doc="$source_dir/docs/hacking.md"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
# "name<TAB>relation bound<TAB>what", from each side.
awk '/^TARGETS=\($/ { on = 1; next } on && /^\)$/ { exit } on' "$bench" |
    sed -E 's/^[[:space:]]*"([^[:space:]]+)[[:space:]]+([^[:space:]]+)[[:space:]]+([^[:space:]]+)[[:space:]]+(.*)"$/\1\t\2 \3\t\4/' >"$work/bench"
[ -s "$work/bench" ] || fail "no TARGETS table in scripts/bench"
grep -E '^\| `[a-z0-9_]+` \|' "$doc" | sed -E 's/^\| `([^`]+)` \| ([^|]+) \| (.*) \|$/\1\t\2\t\3/' >"$work/doc"
[ -s "$work/doc" ] || fail "no table of targets in docs/hacking.md"
if ! diff -u "$work/bench" "$work/doc" >"$work/diff"; then
    fail "docs/hacking.md's table of targets is not scripts/bench's TARGETS:"
    cat "$work/diff" >&2
fi
# Every name a row judges by (judged("NAME", ...), small_row's against_cat
# TARGET, the checksum's rows' keys) is in the table.
{ grep -oE 'judged\("[a-z0-9_]+"' "$bench" | sed -E 's/judged\("//; s/"$//' || true
  grep -oE 'against_cat "\$name" /dev/null [a-z0-9_]+' "$bench" | awk '{ print $NF }' || true
  grep -oE '"crc32[a-z_]*_gbps"\)' "$bench" | tr -d '")' || true; } | sort -u >"$work/used"
[ "$(wc -l <"$work/used")" -ge 10 ] || fail "found only $(wc -l <"$work/used") targets judged in scripts/bench"
cut -f1 "$work/bench" | sort -u >"$work/names"
while IFS= read -r name; do
    grep -qxF "$name" "$work/names" || fail "scripts/bench judges a row by $name, which TARGETS does not hold"
done <"$work/used"
[ "$failures" -eq 0 ] || exit 1
echo "$(wc -l <"$work/bench") targets: scripts/bench's TARGETS and docs/hacking.md's table agree"
