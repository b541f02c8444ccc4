#!/usr/bin/env bash
# Every test of the build carries one of the layer labels that scripts/test
# selects by (unit, e2e, release, package): ctest lists no test once those
# are left out, and lists some with them.
#   labels_test.sh CTEST BUILD_DIR
set -uo pipefail

if [ $# -ne 2 ]; then
    echo "usage: labels_test.sh CTEST BUILD_DIR" >&2
    exit 2
fi
ctest="$1" build="$2"
layers='^(unit|e2e|release|package)$'

# listed ARGS...: the names of the tests ctest selects with ARGS.
listed() {
    (cd "$build" && "$ctest" -N "$@") | sed -nE 's/^ *Test +#[0-9]+: (.*)$/\1/p'
}

unlabelled="$(listed -LE "$layers")"
if [ -n "$unlabelled" ]; then
    printf 'FAIL: tests with no layer label (unit, e2e, release or package):\n%s\n' "$unlabelled" >&2
    exit 1
fi
# And the listing itself works: with the labels, the tests are there.
labelled="$(listed -L "$layers" | wc -l)"
if [ "$labelled" -eq 0 ]; then
    echo "FAIL: ctest lists no test in $build" >&2
    exit 1
fi
echo "$labelled tests, each with a layer label"
