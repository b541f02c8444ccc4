#!/usr/bin/env bash
# The JavaScript package as a user gets it: `npm pack` of the package folder
# the Emscripten build put together, installed with npm into a new folder
# with no network, and its tests run there with `node --test` against
# vantrel_image.
#   run_tests.sh PACKAGE_DIR VANTREL_IMAGE [TEST_FILE...]
# (the test files: vantrel_image.test.mjs when none is given)
set -euo pipefail
package="$(readlink -f "$1")" image="$(readlink -f "$2")"
shift 2
here="$(cd "$(dirname "$0")" && pwd)"
[ $# -gt 0 ] || set -- "$here/vantrel_image.test.mjs"
source_dir="$(cd "$here/../.." && pwd)"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

mkdir -p "$scratch/pack" "$scratch/home"
tarball="$(cd "$scratch/pack" && npm pack --silent "$package")"
echo "tarball: $tarball ($(stat -c %s "$scratch/pack/$tarball") bytes), node $(node --version)"
(cd "$scratch/home" && echo '{ "private": true }' >package.json &&
    npm install --offline --no-audit --no-fund --loglevel=error "$scratch/pack/$tarball")
# Imported from the folder it is installed in, as "vantrel-image".
tests=()
for test in "$@"; do
    cp "$test" "$scratch/home/"
    tests+=("$(basename "$test")")
done
cd "$scratch/home"
VANTREL_IMAGE="$image" VANTREL_SOURCE_DIR="$source_dir" VANTREL_JS_HOME="$scratch/home" \
    node --test "${tests[@]}"
