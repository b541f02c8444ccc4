#!/usr/bin/env bash
# Sources the bash completion of vantrel_bootloader2_tool and checks what it
# offers at each of the twelve positions, in a folder of known files: file
# names for BOOT2, APP1, APP2, THIRD and OUTPUT, nothing for the numbers.
#   completion_packer_test.sh COMPLETION_FILE
set -uo pipefail

if [ $# -ne 1 ]; then
    echo "usage: completion_packer_test.sh COMPLETION_FILE" >&2
    exit 2
fi
# shellcheck source=completion_cases.sh
source "$(dirname "$0")/completion_cases.sh"
load_completion vantrel_bootloader2_tool "$1"

files="boot2.bin firmware flash.bin fw_app1.bin fw_app2.bin parts with space"
line=(vantrel_bootloader2_tool boot2.bin fw_app1.bin 0x11003000 1 fw_app2.bin 0x11010000 1 fw_app2.bin 0x11020000 1
      flash.bin 1)
for position in $(seq 1 13); do
    case "$position" in
    1 | 2 | 5 | 8 | 11) want="$files" ;;
    *) want="" ;;
    esac
    expect "$want" "${line[@]:0:position}" ""
done
expect "fw_app1.bin fw_app2.bin" vantrel_bootloader2_tool boot2.bin fw
expect "with space/inner.bin" vantrel_bootloader2_tool boot2.bin fw_app1.bin 0x11003000 1 "with space/"
expect "" vantrel_bootloader2_tool boot2.bin fw_app1.bin 0x1

end_cases
