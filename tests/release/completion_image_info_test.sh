#!/usr/bin/env bash
# Sources the bash completion of vantrel_image_info and checks what it offers
# for a set of command lines, in a folder of known files.
#   completion_image_info_test.sh COMPLETION_FILE [PROGRAM]
# With PROGRAM (the built vantrel_image_info), also checks that the options
# as completed are exactly those that `PROGRAM --help` lists.
set -uo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: completion_image_info_test.sh COMPLETION_FILE [PROGRAM]" >&2
    exit 2
fi
completion="$1" program="${2:-}"
# shellcheck source=completion_cases.sh
source "$(dirname "$0")/completion_cases.sh"
load_completion vantrel_image_info "$completion"

# The options, then files for the image and directories for --extract.
expect "--base --digest --extract --help --image-format --json --version" vantrel_image_info -
expect "--json" vantrel_image_info --j
expect "--extract" vantrel_image_info flash.bin --ex
expect "firmware flash.bin fw_app1.bin fw_app2.bin" vantrel_image_info f
expect "boot2.bin firmware flash.bin fw_app1.bin fw_app2.bin parts with space" vantrel_image_info --json ""
expect "with space/inner.bin" vantrel_image_info "with space/"
expect "firmware" vantrel_image_info --extract f
expect "ihex" vantrel_image_info --image-format i
expect "--image-format=auto" vantrel_image_info --image-format=a
expect "parts" vantrel_image_info --json --extract p
expect "firmware parts with space" vantrel_image_info --extract = ""
expect "firmware" vantrel_image_info --extract = f
expect "--extract=parts" vantrel_image_info --extract=pa
expect "flash.bin" vantrel_image_info --extract parts fl
# A number: nothing to offer.
expect "" vantrel_image_info --base ""
expect "" vantrel_image_info --base = 0x

# The options as completed against the program's own help.
if [ -n "$program" ]; then
    cases=$((cases + 1))
    help_text="$("$program" --help 2>&1 <&-)"
    status=$?
    listed="$(grep -E '^(usage:|[[:space:]])' <<<"$help_text" |
        grep -oE -- '(^|[^A-Za-z0-9_-])--[A-Za-z][A-Za-z0-9-]*' |
        sed -E 's/^[^-]+//' | sort -u | paste -sd ' ' -)"
    completed="$(offered vantrel_image_info -)"
    if [ "$status" -ne 0 ] || [ "$listed" != "$completed" ]; then
        echo "FAIL: the help (status $status) lists '$listed', the completion offers '$completed'" >&2
        failures=$((failures + 1))
    fi
fi

end_cases
