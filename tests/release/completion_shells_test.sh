#!/usr/bin/env bash
# Completes command lines in a real zsh or fish with the completions the
# build wrote, in a folder of known files, and checks what each offers: the
# subcommands, each subcommand's options (against the option table), the
# words of each option whose value is one of a list (against the table),
# files, directories and the packer's twelve positions.
#   completion_shells_test.sh zsh|fish GENERATOR COMPLETION_DIR PROGRAM_DIR
# GENERATOR is the built vantrel_option_files (its --table is the table),
# COMPLETION_DIR the build's completion/ folder, PROGRAM_DIR the folder of
# the built programs (fish completes only a command it finds on PATH).
set -uo pipefail
export LC_ALL=C

if [ $# -ne 4 ] || { [ "$1" != zsh ] && [ "$1" != fish ]; }; then
    echo "usage: completion_shells_test.sh zsh|fish GENERATOR COMPLETION_DIR PROGRAM_DIR" >&2
    exit 2
fi
shell="$1" generator="$2" completions="$(cd "$3" && pwd)" programs="$(cd "$4" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
# Without the shell there is nothing to run: skipped (status 77), with the reason.
command -v "$shell" >/dev/null || { echo "SKIP: no $shell on PATH (Debian: apt-get install $shell)"; exit 77; }
table="$("$generator" --table)" || { echo "FAIL: $generator --table failed" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/home" "$work/files"
cd "$work/files" || exit 1
mkdir firmware parts "with space"
touch flash.bin fw_app1.bin fw_app2.bin boot2.bin "with space/inner.bin"
cases="$work/home/cases"
: >"$cases"
# expect "OFFERS" LINE: completing LINE (the cursor at its end) offers
# exactly OFFERS, sorted. zsh's matches are as compadd is given them (a
# file name quoted, a folder's name without its slash, no "--opt=" in front);
# fish's as `complete -C` prints them.
# The cases file holds OFFERS and LINE apart by the unit separator.
expect() { printf '%s\037%s\n' "$1" "$2" >>"$cases"; }
# either "ZSH OFFERS" "FISH OFFERS" LINE
either() { if [ "$shell" = zsh ]; then expect "$1" "$3"; else expect "$2" "$3"; fi; }

# The table's options of a command (its rows' long names and their letters),
# sorted on one line.
options_of() {
    awk -F '\t' -v command="$1" '{
        n = split($4, commands, " ")
        for (i = 1; i <= n; i++) if (commands[i] == command) { print $1; if ($2 != "") print $2 }
    }' <<<"$table" | sort | paste -sd ' ' -
}
subcommands="$(awk -F '\t' '{ print $4 }' <<<"$table" | tr ' ' '\n' | grep -vx 'vantrel_image_info' | sed '/^$/d' |
    sort -u | paste -sd ' ' -)"
[ -n "$subcommands" ] || { echo "FAIL: the table names no subcommand" >&2; exit 1; }

# The subcommands, and the options before one.
expect "$(tr ' ' '\n' <<<"$subcommands help" | sort | paste -sd ' ' -)" "vantrel_image "
expect "pack" "vantrel_image pa"
expect "unpack" "vantrel_image help un"
expect "--help --version -h" "vantrel_image -"
expect "" "vantrel_image bogus -"
# Each subcommand's options, and vantrel_image_info's, as the table has them.
for subcommand in $subcommands; do
    expect "$(options_of "$subcommand")" "vantrel_image $subcommand -"
done
expect "$(options_of vantrel_image_info)" "vantrel_image_info -"
expect "--app1 --app1-addr --app1-format --app1-status" "vantrel_image pack --app1"
expect "--extract" "vantrel_image_info flash.bin --ex"
# The words of each option whose value is one of a list, for the first
# subcommand that takes it and for vantrel_image_info, as the table lists them.
while IFS=$'\037' read -r name commands words; do
    first="${commands%% *}"
    sorted="$(tr ' ' '\n' <<<"$words" | sort | paste -sd ' ' -)"
    [ "$first" = vantrel_image_info ] || expect "$sorted" "vantrel_image $first $name "
    [[ " $commands " != *" vantrel_image_info "* ]] || expect "$sorted" "vantrel_image_info $name "
done < <(awk -F '\t' '$6 != "" { print $1 "\037" $4 "\037" $6 }' <<<"$table")
expect "ihex" "vantrel_image pack --format i"
expect "app1 app2" "vantrel_image pack --only app"
either "raw" "--boot2-format=raw" "vantrel_image pack --boot2-format=r"
either "srec" "--image-format=srec" "vantrel_image diff --image-format=s"
# Files where a file or image is expected, directories where a folder is.
expect "fw_app1.bin fw_app2.bin" "vantrel_image pack --app1 fw"
either "fw_app1.bin fw_app2.bin" "--app1=fw_app1.bin --app1=fw_app2.bin" "vantrel_image pack --app1=fw"
either "firmware flash.bin fw_app1.bin fw_app2.bin" "firmware/ flash.bin fw_app1.bin fw_app2.bin" "vantrel_image pack -o f"
either "firmware flash.bin fw_app1.bin fw_app2.bin" "firmware/ flash.bin fw_app1.bin fw_app2.bin" "vantrel_image info f"
expect "flash.bin" "vantrel_image diff fw_app1.bin fl"
expect "flash.bin" "vantrel_image info --svg fl"
either "inner.bin" "with space/inner.bin" "vantrel_image pack --third with\\ space/"
either "firmware" "firmware/" "vantrel_image unpack -d f"
either "firmware" "--directory=firmware/" "vantrel_image unpack --directory=f"
either "firmware parts with\\ space" "firmware/ parts/ with space/" "vantrel_image_info --extract "
either "firmware flash.bin fw_app1.bin fw_app2.bin" "firmware/ flash.bin fw_app1.bin fw_app2.bin" "vantrel_image_info f"
# A number: nothing to offer.
expect "" "vantrel_image pack --app1-addr "
expect "" "vantrel_image_info --base 0x"
# The packer: files at BOOT2, APP1, APP2, THIRD and OUTPUT, nothing at a number.
expect "boot2.bin" "vantrel_bootloader2_tool b"
expect "" "vantrel_bootloader2_tool boot2.bin fw_app1.bin "
expect "" "vantrel_bootloader2_tool boot2.bin fw_app1.bin 0x11003000 1 fw_app2.bin 0x11010000 "
expect "" "vantrel_bootloader2_tool boot2.bin fw_app1.bin 0x1"
either "firmware flash.bin fw_app1.bin fw_app2.bin" "firmware/ flash.bin fw_app1.bin fw_app2.bin" \
    "vantrel_bootloader2_tool boot2.bin fw_app1.bin 0x11003000 1 f"
expect "" "vantrel_bootloader2_tool boot2.bin fw_app1.bin 0x11003000 1 fw_app2.bin 0x11010000 1 fw_app2.bin 0x1"
either "flash.bin" "flash.bin" \
    "vantrel_bootloader2_tool boot2.bin fw_app1.bin 0x11003000 1 fw_app2.bin 0x11010000 1 fw_app2.bin 0x11020000 1 fl"

# A home of its own, so that no user's startup files take part.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export PATH="$programs:$PATH"
if [ "$shell" = zsh ]; then
    exec timeout 300 zsh -f "$here/completion_zsh.zsh" "$completions" "$cases"
fi

# fish: the folder where the completions are, first on its completion path,
# as vendor_completions.d is for an installed one; each line completed by
# `complete -C`, its matches without their descriptions.
failures=0 count=0
while IFS=$'\037' read -r want line; do
    count=$((count + 1))
    got="$(timeout 60 fish --no-config -c 'set -p fish_complete_path $argv[1]; complete -C $argv[2]' \
        "$completions" "$line" | cut -f1 | sort -u | paste -sd ' ' -)"
    if [ "$got" != "$want" ]; then
        echo "FAIL: fish: completing '$line|' offers '$got', expected '$want'" >&2
        failures=$((failures + 1))
    fi
done <"$cases"
echo "fish: $count cases, $failures failed"
[ "$failures" -eq 0 ]
