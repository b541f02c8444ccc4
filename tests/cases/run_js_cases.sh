#!/usr/bin/env bash
# The table's cases against the JavaScript package, installed from its npm
# tarball by tests/js/run_tests.sh. The package is built by scripts/web
# (Emscripten), apart from this build: exit status 77, skipped, when it has
# not been built.
#   run_js_cases.sh PACKAGE_DIR VANTREL_IMAGE
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if [ ! -f "$1/package.json" ]; then
    echo "SKIP: no JavaScript package in $1 (scripts/web builds it)"
    exit 77
fi
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    echo "SKIP: no Node.js and npm on PATH"
    exit 77
fi
exec "$here/../js/run_tests.sh" "$1" "$2" "$here/front_end_cases.test.mjs"
