#!/usr/bin/env bash
# Sources the bash completion of vantrel_image and checks what it offers for
# a set of command lines, in a folder of known files.
#   completion_test.sh COMPLETION_FILE [PROGRAM]
# With PROGRAM (the built vantrel_image), also checks that each subcommand's
# options as completed are exactly those that `PROGRAM help SUBCOMMAND` lists
# (-h and --help aside).
set -uo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: completion_test.sh COMPLETION_FILE [PROGRAM]" >&2
    exit 2
fi
completion="$1" program="${2:-}"
# shellcheck source=completion_cases.sh
source "$(dirname "$0")/completion_cases.sh"
load_completion vantrel_image "$completion"

# Subcommands and the top-level options.
expect "apply diff edit help info layout pack unpack verify" vantrel_image ""
expect "pack" vantrel_image p
expect "--help --version" vantrel_image --
expect "unpack" vantrel_image help un
# Nothing after a word that is no subcommand.
expect "" vantrel_image inf -
expect "" vantrel_image inf f
# The options of each subcommand.
expect "--app1 --app1-addr --app1-format --app1-status" vantrel_image pack --app1
expect "--dry-run" vantrel_image pack -o flash.bin --dr
expect "--base --digest --help --image-format --json --svg --version" vantrel_image info -
expect "--base --changed --format --help --image-format --json --version" vantrel_image diff -
expect "flash.bin" vantrel_image diff fw_app1.bin fl
expect "flash.bin" vantrel_image verify --boot2 boot2.bin fl
expect "--app2 --app2-addr --app2-format --app2-status" vantrel_image verify flash.bin --app2
expect "--base --directory --help --image-format --json --version -d" vantrel_image unpack -
# pack takes options only: an empty word offers them all.
expect "$(printf '%s\n' -o --output --boot2 --boot2-format --app1 --app1-addr --app1-status --app1-format --app2 \
    --app2-addr --app2-status --app2-format --third --third-addr --third-format --format --base --flash-size \
    --pad-to --omit-erased --only --dry-run --provenance --check-options --json --help --version | sort | paste -sd ' ' -)" vantrel_image pack ""
# The parts --only names.
expect "app1 app2" vantrel_image pack --only app
# Files where a file is expected, directories after -d, nothing for a number.
expect "fw_app1.bin fw_app2.bin" vantrel_image pack --app1 fw
expect "boot2.bin" vantrel_image pack --app1 fw_app1.bin --boot2 b
expect "firmware flash.bin fw_app1.bin fw_app2.bin" vantrel_image pack -o f
expect "with space/inner.bin" vantrel_image pack --third "with space/"
expect "" vantrel_image pack --app1-addr 0x
expect "" vantrel_image pack --app2-status ""
expect "firmware flash.bin fw_app1.bin fw_app2.bin" vantrel_image info f
expect "firmware" vantrel_image unpack -d f
expect "firmware" vantrel_image unpack --directory = f
expect "flash.bin" vantrel_image info --svg fl
expect "fw_app1.bin fw_app2.bin" vantrel_image pack --output fw
expect "firmware parts with space" vantrel_image unpack -d ""
expect "flash.bin" vantrel_image unpack -d parts fl
# An option and its value in one word: split at "=" by bash, or whole.
expect "fw_app1.bin fw_app2.bin" vantrel_image pack --app1 = fw
expect "boot2.bin firmware flash.bin fw_app1.bin fw_app2.bin parts with space" vantrel_image pack --boot2 =
expect "--app1=fw_app1.bin --app1=fw_app2.bin" vantrel_image pack --app1=fw
expect "" vantrel_image pack --third-addr = 0x1
# The output formats after --format, in either form.
expect "ihex" vantrel_image pack --format i
expect "bin ihex srec" vantrel_image pack -o flash.bin --format ""
expect "--format=srec" vantrel_image pack --format=s
expect "" vantrel_image pack --pad-to 4
expect "--third-addr" vantrel_image pack --third-a
# The formats after a format option, in every spelling.
expect "auto elf ihex raw srec" vantrel_image pack --app1-format ""
expect "raw" vantrel_image pack --boot2-format r
expect "elf" vantrel_image pack --third-format = e
expect "--app2-format=ihex" vantrel_image pack --app2-format=i
# How an image is read, after --image-format.
expect "auto bin ihex srec" vantrel_image info --image-format ""
expect "--image-format=srec" vantrel_image diff --image-format=s
expect "bin" vantrel_image verify flash.bin --image-format = b

# The options as completed against the program's own help of each subcommand.
if [ -n "$program" ]; then
    for subcommand in pack info unpack diff verify; do
        cases=$((cases + 1))
        help_text="$("$program" help "$subcommand" 2>&1 <&-)"
        status=$?
        if [ "$status" -ne 0 ]; then
            echo "FAIL: '$program help $subcommand' ended with $status" >&2
            failures=$((failures + 1))
            continue
        fi
        # The options of its usage, option rows and examples: the indented
        # lines (the prose may name another program's options).
        listed="$(grep -E '^(usage:|[[:space:]])' <<<"$help_text" |
            grep -oE -- '(^|[^A-Za-z0-9_-])--?[A-Za-z][A-Za-z0-9-]*' |
            sed -E 's/^[^-]+//' | grep -vxE -- '-h|--help' | sort -u | paste -sd ' ' -)"
        completed="$(offered vantrel_image "$subcommand" - | tr ' ' '\n' | grep -vxE -- '-h|--help' | paste -sd ' ' -)"
        if [ "$listed" != "$completed" ]; then
            echo "FAIL: $subcommand: the help lists '$listed', the completion offers '$completed'" >&2
            failures=$((failures + 1))
        fi
    done
fi

end_cases
