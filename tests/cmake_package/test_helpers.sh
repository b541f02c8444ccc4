# What the package's shell tests share, sourced by each: failures counted
# rather than ending the test at the first, and a skip when a tool is missing.

failures=0
# fail MESSAGE: one failure more, said on standard error.
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# need WHAT TOOL...: skips the test, saying why, when a TOOL is not on PATH.
need() {
    local what="$1" tool
    shift
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "SKIP: $what needs $*; not found: $tool"
            exit 77
        fi
    done
}
