#!/usr/bin/env bash
# Checks a built man page: groff renders it without a warning, and it names
# everything that the program itself lists.
#   check_man_page.sh MAN_PAGE PROGRAM HELP_ARGS...
#       each HELP_ARGS (one string, split at spaces: "--help", "help pack") is
#       run with status 0; every option it prints must appear in the page,
#       and every long option in the page must appear in one of them
#   check_man_page.sh --usage MAN_PAGE PROGRAM
#       PROGRAM run with no argument prints its usage and ends with 255;
#       every argument name of the usage must appear in the page
set -euo pipefail
export LC_ALL=C

usage_mode=0
if [ "${1:-}" = "--usage" ]; then
    usage_mode=1
    shift
fi
if [ $# -lt 2 ] || { [ "$usage_mode" -eq 0 ] && [ $# -lt 3 ]; }; then
    echo "usage: check_man_page.sh [--usage] MAN_PAGE PROGRAM [HELP_ARGS...]" >&2
    exit 2
fi
page="$1" program="$2"
shift 2
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Renders without warnings, and the build filled in every placeholder.
if ! groff -man -ww -z -Tutf8 "$page" 2>"$work/warnings" || [ -s "$work/warnings" ]; then
    fail "groff warns about $page:"
    cat "$work/warnings" >&2
fi
if grep -n '@[A-Z_]*@' "$page" >&2; then fail "$page has a placeholder left"; fi

# The page as a reader sees it, one paragraph a line, no hyphenation, so that
# no name is split.
groff -man -Tascii -rLL=1000n -rHY=0 -P-cbou "$page" 2>/dev/null >"$work/page.txt"

# in_page TOKEN: TOKEN stands in the page as a word of its own ("--app1" is
# not found inside "--app1-addr").
in_page() {
    grep -qE -- "(^|[^A-Za-z0-9_-])$1([^A-Za-z0-9_-]|$)" "$work/page.txt"
}
# The options a text names: words that start with one or two dashes and a letter.
options_in() {
    grep -oE -- '(^|[^A-Za-z0-9_-])--?[A-Za-z][A-Za-z0-9-]*' "$1" | sed -E 's/^[^-]+//' | sort -u
}

if [ "$usage_mode" -eq 1 ]; then
    status=0
    "$program" >"$work/usage.txt" 2>&1 <&- || status=$?
    [ "$status" -eq 255 ] || fail "$program with no argument ended with $status, not 255"
    # The usage lists each argument as "  NAME  what it is".
    sed -nE 's/^  ([A-Z][A-Z0-9_]+)  .*/\1/p' "$work/usage.txt" | sort -u >"$work/names"
    [ -s "$work/names" ] || fail "no argument names in the usage of $program"
    while IFS= read -r name; do
        in_page "$name" || fail "$page does not name the argument $name"
    done <"$work/names"
    checked="$(wc -l <"$work/names") argument names"
else
    : >"$work/help.txt"
    for args in "$@"; do
        status=0
        # shellcheck disable=SC2086  # each HELP_ARGS is split at spaces on purpose
        "$program" $args >>"$work/help.txt" 2>&1 <&- || status=$?
        [ "$status" -eq 0 ] || fail "$program $args ended with $status, not 0"
    done
    # The program's own options are those of its usage, option rows and
    # examples: the indented lines (the prose may name another program's).
    grep -E '^(usage:|[[:space:]])' "$work/help.txt" >"$work/help_rows" || true
    options_in "$work/help_rows" >"$work/help_options"
    [ -s "$work/help_options" ] || fail "no option in the help of $program"
    while IFS= read -r option; do
        in_page "$option" || fail "$page does not document $option, which '$program $*' lists"
    done <"$work/help_options"
    # And the other way round: a long option of the page that no help names
    # any more is a stale page.
    options_in "$work/help.txt" >"$work/help_named"
    options_in "$work/page.txt" | grep -E '^--' >"$work/page_options" || true
    while IFS= read -r option; do
        grep -qxF -- "$option" "$work/help_named" || fail "$page documents $option, which no help of $program names"
    done <"$work/page_options"
    checked="$(wc -l <"$work/help_options") options"
fi

if [ "$failures" -ne 0 ]; then
    echo "$page: failed checks: $failures" >&2
    exit 1
fi
echo "$page: renders without warnings and names all $checked of $(basename "$program")"
