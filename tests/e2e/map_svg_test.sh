#!/usr/bin/env bash
# `vantrel_image info --svg`: the guide's picture of the demo image is what
# the program draws for the demo's inputs, and every map drawn (valid images,
# damaged ones, a name that XML must escape) is judged by a real XML parser
# against `info --json`.
#   map_svg_test.sh VANTREL_IMAGE SOURCE_DIR [--update]
# With --update the guide's picture is drawn anew instead of compared.
set -uo pipefail
export LC_ALL=C

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
    echo "usage: map_svg_test.sh VANTREL_IMAGE SOURCE_DIR [--update]" >&2
    exit 2
fi
program="$(realpath "$1")" source="$(realpath "$2")" update="${3:-}"
checker="$source/tests/e2e/check_map_svg.py"
committed="$source/docs/flash-map.svg"
# shellcheck source=../../scripts/demo_inputs.sh
source "$source/scripts/demo_inputs.sh"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The guide's commands, as written there.
make_demo_inputs .
"$program" pack -o flash.bin --boot2 boot2.bin \
    --app1 app1.bin --app1-addr 0x11003000 \
    --app2 app2.bin --app2-addr 0x11010000 \
    --third third.bin --third-addr 0x11020000 >/dev/null || fail "the demo image was not packed"
"$program" info --svg flash-map.svg flash.bin >/dev/null || fail "info --svg on the demo image did not end with 0"
if [ "$update" = --update ]; then
    cp flash-map.svg "$committed" && echo "drew $committed"
elif ! cmp -s flash-map.svg "$committed"; then
    fail "docs/flash-map.svg is not what info --svg draws for the demo image (run $0 PROGRAM SOURCE --update)"
fi

# check IMAGE STATUS: info --svg ends with STATUS and its map passes the checker.
check() {
    local image="$1" want="$2" status
    "$program" info --svg "$image.svg" "$image" >/dev/null 2>&1
    status=$?
    [ "$status" -eq "$want" ] || fail "info --svg $image ended with $status, not $want"
    "$program" info --json "$image" >"$image.json" 2>/dev/null
    python3 "$checker" "$image.svg" "$image.json" || fail "the map of $image"
}
# patch IMAGE OFFSET BYTES: writes BYTES (printf escapes) at OFFSET.
patch() { printf "$3" | dd of="$1" bs=1 seek="$(($2))" conv=notrunc status=none; }

check flash.bin 0
cp flash.bin 'a<b>&"c'"'"'.bin'
check 'a<b>&"c'"'"'.bin' 0
cp flash.bin damaged.bin
patch damaged.bin 0x3010 '\x00'         # APP1's checksum fails
patch damaged.bin 0x9000 'AB'           # data in the fill between the programs
patch damaged.bin 0x2000 '\x07'         # Status of entry 0 and with it ParamCrc32
check damaged.bin 1
head -c $((0x11000)) flash.bin >cut.bin # APP2 runs past the end of the file
check cut.bin 1
"$program" pack -o one.bin --boot2 boot2.bin --app1 app1.bin --app1-addr 0x08000000 >/dev/null
check one.bin 0

# The map never takes the place of the image it is drawn from.
cp flash.bin kept.bin
ln -s kept.bin link.bin
for map in kept.bin ./kept.bin link.bin; do
    "$program" info --svg "$map" kept.bin >/dev/null 2>err.txt
    status=$?
    [ "$status" -eq 2 ] || fail "info --svg $map kept.bin ended with $status, not 2"
    grep -q "writing it would overwrite the image" err.txt || fail "info --svg $map kept.bin: $(cat err.txt)"
    cmp -s kept.bin flash.bin || fail "info --svg $map kept.bin changed the image"
done
# A map that cannot be written: status 2, the reason on standard error.
"$program" info --svg missing/dir/map.svg flash.bin >/dev/null 2>err.txt
status=$?
[ "$status" -eq 2 ] || fail "info --svg into a missing directory ended with $status, not 2"
grep -q "cannot write the map 'missing/dir/map.svg'" err.txt || fail "no reason for the unwritten map: $(cat err.txt)"

[ "$failures" -eq 0 ] && echo "map_svg_test: all passed"
[ "$failures" -eq 0 ]
