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

# ctest writes its log of a listing into the folder it runs in, which would
# replace the log of the run this test is part of (scripts/test reads the
# reasons for skips there): it lists the build's tests from a folder of its
# own that names the build as its one subdirectory.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
printf 'subdirs("%s")\n' "$build" >"$work/CTestTestfile.cmake"

# listed ARGS...: the names of the tests ctest selects with ARGS.
listed() {
    (cd "$work" && "$ctest" -N "$@") | sed -nE 's/^ *Test +#[0-9]+: (.*)$/\1/p'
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
