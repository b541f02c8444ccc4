#!/usr/bin/env bash
# The Python package as a user gets it: its wheel made from the library
# built here, installed with pip into a new virtual environment with no
# network, and its tests run there with pytest, on each Python at hand: the
# system's /usr/bin/python3 and the python3 first on PATH (when another).
#   run_tests.sh LIBRARY VANTREL_IMAGE VERSION [TEST_FILE...]
# (the test files: those of this folder when none is given)
# PYTHONS (a list of interpreters) overrides the choice. pytest comes from
# the interpreter that has it (Debian's python3-pytest), for every one of
# the same minor version. Exit status 77: skipped, no pytest anywhere.
set -euo pipefail
library="$(readlink -f "$1")" image="$(readlink -f "$2")" version="$3"
shift 3
here="$(cd "$(dirname "$0")" && pwd)"
tests=()
for test in "$@"; do tests+=("$(readlink -f "$test")"); done
[ ${#tests[@]} -gt 0 ] || tests=("$here")
source_dir="$(cd "$here/../.." && pwd)"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

if [ -z "${PYTHONS:-}" ]; then
    PYTHONS="/usr/bin/python3"
    on_path="$(command -v python3 || true)"
    # pyenv's shim is a script: ask it which interpreter it runs.
    [ -n "$on_path" ] && on_path="$("$on_path" -c 'import sys; print(sys.executable)')"
    [ -n "$on_path" ] && [ "$(readlink -f "$on_path")" != "$(readlink -f /usr/bin/python3)" ] &&
        PYTHONS="$PYTHONS $on_path"
fi

pytest_home=""
for python in $PYTHONS; do
    pytest_home="$("$python" -c 'import os, pytest; print(os.path.dirname(os.path.dirname(pytest.__file__)))' \
        2>/dev/null)" && break
done
if [ -z "$pytest_home" ]; then
    echo "skipped: no pytest for any of $PYTHONS (apt-get install python3-pytest)"
    exit 77
fi

wheel="$("$(set -- $PYTHONS; echo "$1")" "$source_dir/python/make_wheel.py" --library "$library" \
    --version "$version" --out "$scratch/dist")"
echo "wheel: $(basename "$wheel")"

ran=0
index=0
for python in $PYTHONS; do
    index=$((index + 1))
    venv="$scratch/venv$index"
    "$python" -m venv "$venv"
    "$venv/bin/python" -m pip install --no-index --no-deps --disable-pip-version-check -q "$wheel"
    echo "== $("$venv/bin/python" --version) ($python)"
    # From the scratch folder, so that nothing of the checkout is imported.
    (cd "$scratch" && PYTHONPATH="$pytest_home" VANTREL_IMAGE="$image" VANTREL_SOURCE_DIR="$source_dir" \
        "$venv/bin/python" -m pytest -q -p no:cacheprovider "${tests[@]}")
    ran=$((ran + 1))
done
echo "the wheel installed and passed on $ran Python interpreters"
