#!/usr/bin/env bash
# Every environment variable the programs read (a getenv("VANTREL_...") in
# src/) has its entry in the ENVIRONMENT section of each man page, and is
# named in docs/hacking.md.
#   environment_test.sh SOURCE_DIR MAN_PAGE...
set -euo pipefail
export LC_ALL=C
source_dir="$1"
shift
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
variables="$(grep -rhoE 'getenv\("VANTREL_[A-Z0-9_]+"\)' "$source_dir/src" | sed -E 's/getenv\("(.*)"\)/\1/' | sort -u)"
[ -n "$variables" ] || fail "no getenv(\"VANTREL_...\") found under $source_dir/src"
for page in "$@"; do
    # The headings (the line after each .TP) of the ENVIRONMENT section.
    headings="$(awk '/^\.SH / { in_env = ($0 == ".SH ENVIRONMENT") } in_env && heading { print; heading = 0; next }
                     in_env && /^\.TP( |$)/ { heading = 1 }' "$page" | sed -E 's/\\f[BIRP]//g; s/^\.[BI]R? //')"
    for variable in $variables; do
        grep -qxF -- "$variable" <<<"$headings" || fail "$(basename "$page") has no ENVIRONMENT entry for $variable"
    done
done
for variable in $variables; do
    grep -qF -- "$variable" "$source_dir/docs/hacking.md" || fail "docs/hacking.md does not name $variable"
done
[ "$failures" -eq 0 ] || exit 1
echo "$(wc -w <<<"$variables") environment variable(s) documented in $# man page(s) and docs/hacking.md: $variables"
