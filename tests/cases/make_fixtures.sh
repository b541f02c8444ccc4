#!/usr/bin/env bash
# The files the front-end cases (front_end_cases.json) name, made in DIR:
# the demo's sample inputs, the images packed from them, and the files that
# every front end must refuse alike. What cannot be made by this user is
# left out, and the runners say why.
#   make_fixtures.sh DIR VANTREL_IMAGE
set -euo pipefail
dir="$1" image="$(readlink -f "$2")"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=../../scripts/demo_inputs.sh
source "$here/../../scripts/demo_inputs.sh"

make_demo_inputs "$dir"
cd "$dir"
# A raw program that is text all the same (refused as APP1 unless told raw),
# and a third image that is text (packed byte for byte, with a note).
(set +o pipefail; yes "APP1 sample program" | head -c 4096) >text_app1.bin
(set +o pipefail; yes "third image notes" | head -c 2048) >text_third.txt
: >empty.bin
mkdir -p folder
mkfifo pipe.fifo
printf 'not readable\n' >unreadable.bin
chmod 000 unreadable.bin
# A file name that is not UTF-8, as a system may hand out.
cp app1.bin "$(printf 'app1-\377.bin')"

# The image of the demo's inputs, the same under another name, one that
# differs in APP1's status, and a read-back followed by 64 KiB of erased flash.
"$image" pack --boot2 boot2.bin --app1 app1.bin --app1-addr 0x11003000 --app2 app2.bin \
    --app2-addr 0x11010000 --third third.bin --third-addr 0x11020000 -o flash.bin <&- >/dev/null
cp flash.bin release.bin
"$image" pack --boot2 boot2.bin --app1 app1.bin --app1-addr 0x11003000 --app1-status 0 --app2 app2.bin \
    --app2-addr 0x11010000 --third third.bin --third-addr 0x11020000 -o inactive.bin <&- >/dev/null
{ cat flash.bin; head -c 65536 /dev/zero | tr '\0' '\377'; } >readback.bin
# A read-back whose APP2 holds other bytes than the ones packed (one bit of
# its first sector changed): a device whose other slot changed.
cp readback.bin app2_changed.bin
printf '\125' | dd of=app2_changed.bin bs=1 seek=65792 conv=notrunc status=none
# The records of what changed between the image and inactive.bin (diff ends
# with 1: they differ), and of APP2's sectors alone, for apply.
"$image" diff flash.bin inactive.bin --changed status_change.hex <&- >/dev/null || [ $? -eq 1 ]
"$image" pack --boot2 boot2.bin --app1 app1.bin --app1-addr 0x11003000 --app2 app2.bin \
    --app2-addr 0x11010000 --only app2 -o app2_update.hex <&- >/dev/null 2>&1
# The image as Intel HEX and as S-records, for convert and info.
"$image" pack --boot2 boot2.bin --app1 app1.bin --app1-addr 0x11003000 -o small.hex <&- >/dev/null
"$image" pack --boot2 boot2.bin --app1 app1.bin --app1-addr 0x11003000 -o small.srec <&- >/dev/null
# The same S-records with CR LF line ends and a blank before the data record
# on line 3, which tools read differently: refused with its line.
sed -e 's/$/\r/' -e '3s/^/ /' small.srec >blank_crlf.srec
# Bytes that are no image at all.
head -c 3000 app1.bin >short.bin
head -c 40000 flash.bin >cut.bin
cp flash.bin broken.bin
# APP1's checksum fails: one byte of the program changed in the image.
printf '\000' | dd of=broken.bin bs=1 seek=12388 conv=notrunc status=none
# The demo packed with the text third image.
"$image" pack --boot2 boot2.bin --app1 app1.bin --app1-addr 0x11003000 --app2 app2.bin \
    --app2-addr 0x11010000 --third text_third.txt --third-addr 0x11020000 -o text_third.bin <&- >/dev/null 2>&1
# A program with 20000 erased bytes inside it, packed as Intel HEX without its
# erased sectors: what reads it back is told to erase the whole range first.
{
    (set +o pipefail; yes "APP1 program with a gap" | head -c 30000 | tr '\n' '\000')
    head -c 20000 /dev/zero | tr '\0' '\377'
    cat app1.bin
} >app1_gap.bin
"$image" pack --boot2 boot2.bin --app1 app1_gap.bin --app1-addr 0x11003000 --omit-erased -o gap_omitted.hex \
    <&- >/dev/null 2>&1

# Outputs: a read-only file, a file with two names, a symbolic link, and (made
# only by root) a device node of its own, written through, never replaced.
printf 'old\n' >read_only.bin
chmod 444 read_only.bin
printf 'old\n' >linked.bin
ln linked.bin linked_too.bin
printf 'old\n' >link_target.bin
ln -s link_target.bin link.bin
if [ "$(id -u)" -eq 0 ]; then
    mknod null.dev c 1 3
fi
