#!/usr/bin/env bash
# The man pages are the one option reference and the guide uses every option
# in a task. For one program:
# - each option its help lists (one line each, "  -o, --output OUT  ...")
#   has an option heading of its own in the man page (a .TP entry), by one of
#   its names, and is named in the guide;
# - each long option that a heading of the man page names is one that the
#   help lists: a page never describes an option the program does not take.
#   option_reference_test.sh GUIDE MAN_PAGE_SOURCE PROGRAM HELP_ARGS...
#       each HELP_ARGS (one string, split at spaces: "--help", "help pack")
#       is run with status 0 and read for its option lines
#   option_reference_test.sh --usage GUIDE MAN_PAGE_SOURCE PROGRAM
#       the packer with positional arguments: PROGRAM run with no argument
#       prints its usage, one "  NAME  what it is" line an argument; each
#       NAME has a heading in the page and is named in the guide
set -uo pipefail
export LC_ALL=C

usage_mode=0
if [ "${1:-}" = "--usage" ]; then
    usage_mode=1
    shift
fi
if [ $# -lt 3 ] || { [ "$usage_mode" -eq 0 ] && [ $# -lt 4 ]; }; then
    echo "usage: option_reference_test.sh [--usage] GUIDE MAN_PAGE_SOURCE PROGRAM [HELP_ARGS...]" >&2
    exit 2
fi
guide="$1" page="$2" program="$3"
shift 3
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The page's option headings, one a line, as a reader sees them: the line
# after each .TP, its roff escapes for dashes and fonts taken out.
awk 'heading { print; heading = 0; next } /^\.TP( |$)/ { heading = 1 }' "$page" |
    sed -E 's/\\-/-/g; s/\\f[BIRP]//g; s/\\\(aq/'"'"'/g' >"$work/headings"
[ -s "$work/headings" ] || fail "$page has no option heading"

# word_in FILE WORD: WORD stands in FILE as a word of its own ("--app1" is not
# found inside "--app1-addr", nor "APP1" inside "APP1_ADDR").
word_in() {
    grep -qE -- "(^|[^A-Za-z0-9_-])$2([^A-Za-z0-9_-]|$)" "$1"
}

# Each entry of $work/entries is one option or argument: its names, separated
# by spaces. It must have a heading and be named in the guide.
if [ "$usage_mode" -eq 1 ]; then
    status=0
    "$program" >"$work/help.txt" 2>&1 <&- || status=$?
    [ "$status" -eq 255 ] || fail "$program with no argument ended with $status, not 255"
    sed -nE 's/^  ([A-Z][A-Z0-9_]+)  .*/\1/p' "$work/help.txt" >"$work/entries"
else
    : >"$work/help.txt"
    for args in "$@"; do
        status=0
        # shellcheck disable=SC2086  # each HELP_ARGS is split at spaces on purpose
        "$program" $args >>"$work/help.txt" 2>&1 <&- || status=$?
        [ "$status" -eq 0 ] || fail "$program $args ended with $status, not 0"
    done
    # An option line: indented, then the option's names, "-o, --output".
    sed -nE 's/^ +(--?[A-Za-z][A-Za-z0-9-]*(, --?[A-Za-z][A-Za-z0-9-]*)*).*/\1/p' "$work/help.txt" |
        sed 's/, / /g' | sort -u >"$work/entries"
fi
[ -s "$work/entries" ] || fail "no option or argument in the help of $program"

while IFS= read -r entry; do
    in_page=0 in_guide=0
    for name in $entry; do
        word_in "$work/headings" "$name" && in_page=1
        word_in "$guide" "$name" && in_guide=1
    done
    [ "$in_page" -eq 1 ] || fail "$page has no heading for $entry, which $(basename "$program") takes"
    [ "$in_guide" -eq 1 ] || fail "$guide does not use $entry, which $(basename "$program") takes"
done <"$work/entries"

# The other way round: a long option in a heading is one the help lists.
if [ "$usage_mode" -eq 0 ]; then
    tr ' ' '\n' <"$work/entries" | sort -u >"$work/names"
    grep -oE -- '--[A-Za-z][A-Za-z0-9-]*[A-Za-z0-9]' "$work/headings" | sort -u >"$work/heading_options"
    while IFS= read -r option; do
        grep -qxF -- "$option" "$work/names" ||
            fail "$page has a heading for $option, which $(basename "$program") does not take"
    done <"$work/heading_options"
fi

if [ "$failures" -ne 0 ]; then
    echo "$(basename "$page"): failed checks: $failures" >&2
    exit 1
fi
echo "$(basename "$program"): all $(wc -l <"$work/entries") options and arguments have their heading in $(basename "$page") and are used in $(basename "$guide")"
