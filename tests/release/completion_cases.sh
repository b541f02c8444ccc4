# The helpers of the bash completion tests, sourced by each program's test:
# the completion loaded, a folder of known files, and cases that say what
# completing a command line offers.
#   load_completion PROGRAM COMPLETION_FILE
#   expect "OFFERS" WORD...
#   end_cases PROGRAM

export LC_ALL=C

# Sources the completion and checks that it registers _PROGRAM for PROGRAM;
# then enters a scratch folder of known files, removed at exit.
load_completion() {
    local program="$1" completion="$2"
    # shellcheck source=/dev/null
    source "$completion" || { echo "FAIL: cannot source $completion" >&2; exit 1; }
    completion_function="_$program"
    [ "$(complete -p "$program" 2>/dev/null)" = "complete -F $completion_function $program" ] ||
        { echo "FAIL: sourcing $completion does not register $completion_function" >&2; exit 1; }
    completed_program="$program"

    work="$(mktemp -d)"
    trap 'rm -rf "$work"' EXIT
    cd "$work" || exit 1
    mkdir firmware parts "with space"
    touch flash.bin fw_app1.bin fw_app2.bin boot2.bin "with space/inner.bin"
    failures=0 cases=0
}

# offered WORD...: what completing the last WORD offers, sorted, on one line.
# The words are the line as bash splits it (with "=" a word of its own, as
# bash's default COMP_WORDBREAKS makes it).
offered() {
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMPREPLY=()
    "$completion_function" "$completed_program" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | paste -sd ' ' -
}

# expect "OFFERS" WORD...: completing the line of WORDs offers exactly OFFERS.
expect() {
    local want="$1" got
    shift
    cases=$((cases + 1))
    got="$(offered "$@")"
    if [ "$got" != "$want" ]; then
        echo "FAIL: completing '$*|' offers '$got', expected '$want'" >&2
        failures=$((failures + 1))
    fi
}

# The result of the cases: status 1 when any failed.
end_cases() {
    if [ "$failures" -ne 0 ]; then
        echo "completion of $completed_program: $failures of $cases cases failed" >&2
        exit 1
    fi
    echo "completion of $completed_program: all $cases cases as expected"
}
