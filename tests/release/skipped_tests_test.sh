#!/usr/bin/env bash
# scripts/skipped-tests on a small ctest project whose tests skip the ways this
# suite's do: a GoogleTest skip with its message, a script's "SKIP: reason"
# with status 77, a skip with no reason; a test that passes is not listed.
#   skipped_tests_test.sh SKIPPED_TESTS_SCRIPT CMAKE CTEST
set -uo pipefail

if [ $# -ne 3 ]; then
    echo "usage: skipped_tests_test.sh SKIPPED_TESTS_SCRIPT CMAKE CTEST" >&2
    exit 2
fi
lister="$1" cmake="$2" ctest="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cat >"$work/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(skips NONE)
enable_testing()
add_test(NAME Suite.GoogleTestSkip COMMAND sh -c "printf '%s\n' '[ RUN      ] Suite.GoogleTestSkip' \
  'file_test.cpp:12: Skipped' 'needs root to run the packer as another user' '[  SKIPPED ] Suite.GoogleTestSkip (0 ms)'")
add_test(NAME Suite.BareSkip COMMAND sh -c "printf '%s\n' 'file_test.cpp:20: Skipped' '[  SKIPPED ] Suite.BareSkip (0 ms)'")
set_tests_properties(Suite.GoogleTestSkip Suite.BareSkip PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
add_test(NAME script.skip COMMAND sh -c "echo 'checking tools'; echo 'SKIP: clang not found'; exit 77")
set_tests_properties(script.skip PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME Suite.Passes COMMAND sh -c "echo 'file_test.cpp:30: Skipped is only a word here'")
CMAKE

"$cmake" -S "$work" -B "$work/build" >/dev/null || { echo "FAIL: cannot configure the project" >&2; exit 1; }
"$ctest" --test-dir "$work/build" -j 2 >"$work/console.log" 2>&1
got="$("$lister" "$work/console.log" "$work/build")"
# In the order of ctest's summary, the order the tests were added.
want="Skipped in $work/build (3):
  Suite.GoogleTestSkip: needs root to run the packer as another user
  Suite.BareSkip: no reason given
  script.skip: clang not found"
if [ "$got" != "$want" ]; then
    printf 'FAIL: the list of skipped tests is\n%s\nexpected\n%s\n' "$got" "$want" >&2
    exit 1
fi

# Nothing skipped: nothing printed.
"$ctest" --test-dir "$work/build" -R Passes >"$work/console.log" 2>&1
got="$("$lister" "$work/console.log" "$work/build")"
if [ -n "$got" ]; then
    printf 'FAIL: with nothing skipped it printed\n%s\n' "$got" >&2
    exit 1
fi
echo "skipped-tests: as expected"
