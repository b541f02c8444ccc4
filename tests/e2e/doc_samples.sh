#!/bin/sh
# The files that the documented examples use, made in the current directory:
# the sample inputs of scripts/demo, the image packed from them (flash.bin),
# and, given the firmware fixture's directory, the linker's files of the
# guide's ELF and Intel HEX examples. An example that needs another file
# gets it here.
set -eu
firmware=${1-}

# sample TEXT SIZE: SIZE bytes of TEXT repeated, each copy ended by a NUL
# byte, as scripts/demo makes them: binary files, as programs are
sample() { yes "$1" | head -c "$2" | tr '\n' '\000'; }
sample "boot2 sample" 6000 >boot2.bin
sample "APP1 sample program" 20000 >app1.bin
sample "APP2 sample program" 10000 >app2.bin
sample "third image data" 5000 >third.bin
# A new build of APP2, for the examples of edit.
sample "APP2 sample program, build 2" 14000 >app2-new.bin
# A raw program that is text all the same, for the examples of --app1-format.
yes "APP1 sample program" | head -c 4096 >text_app1.bin

# The image of scripts/demo: two XIP programs and a third image.
vantrel_bootloader2_tool boot2.bin app1.bin 0x11003000 1 app2.bin 0x11010000 1 \
    third.bin 0x11020000 1 flash.bin 1 <&- >/dev/null

# For diff and verify: the same image under another name, and a read-back of
# the image followed by 64 KiB of erased flash.
cp flash.bin release.bin
{ cat flash.bin; head -c 65536 /dev/zero | tr '\0' '\377'; } >readback.bin

if [ -n "$firmware" ]; then
    mkdir build
    cp "$firmware/xip_app1.elf" app1.elf
    cp "$firmware/xip_app2.hex" app2.hex
    cp app1.elf app2.hex build/
fi
