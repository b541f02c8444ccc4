#!/usr/bin/env bash
# The CMake package and vantrel_add_download_image(), used as a firmware
# project uses them, with CMake, Ninja and Make as the judges.
#
#   package_test.sh package BUILD_DIR VERSION SOURCE_DIR
#       find_package() from a moved install prefix, from PATH and from the
#       build tree; the version check; a cross toolchain's confined package
#       search; every wrong call refused at configure time, naming the
#       keyword; images packed from raw files given by relative path, in
#       each output format with BASE, PAD_TO and FLASH_SIZE; the README's
#       CMake example is the firmware project's own call.
#   package_test.sh firmware BUILD_DIR|--installed=PREFIX VERSION SOURCE_DIR GENERATOR
#       the firmware project (clang, ld.lld, a toolchain file) built with
#       GENERATOR: the image equals a direct pack of the ELF files and the
#       positional packer's image of their llvm-objcopy binaries; a second
#       build does nothing; a changed program is re-linked alone and
#       re-packed; a changed tool or option re-packs; a mistyped address
#       fails the build and leaves no image. With Unix Makefiles the README's
#       Makefile rule is run on the same programs too.
# Exit status 77: skipped (a firmware tool is missing), with the reason.
set -uo pipefail
export LC_ALL=C

if [ $# -lt 4 ]; then
    echo "usage: package_test.sh package|firmware BUILD_DIR|--installed=PREFIX VERSION SOURCE_DIR [GENERATOR]" >&2
    exit 2
fi
mode="$1" build="$2" version="$3" source="$4" generator="${5:-Ninja}"
here="$(cd "$(dirname "$0")" && pwd)"
major="${version%%.*}"
minor="${version#*.}" minor="${minor%%.*}"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
# expect_in FILE TEXT WHAT: FILE holds TEXT (a fixed string), wherever CMake
# broke its lines.
expect_in() {
    tr -s ' \n' '  ' <"$1" | grep -qF -- "$2" || { fail "$3: no '$2' in:"; sed 's/^/    /' "$1" >&2; }
}

# The install a user has: `cmake --install` into one folder, then moved, so
# every path the package uses must be relative to where it now lies. With
# --installed=PREFIX, what is installed there already (the release check's
# .deb), found as a user finds it, with no hint.
installed=0
case "$build" in
--installed=*)
    installed=1
    prefix="${build#--installed=}"
    ;;
*)
    prefix="$scratch/prefix"
    if ! cmake --install "$build" --prefix "$scratch/staging" >"$scratch/install.log" 2>&1; then
        cat "$scratch/install.log" >&2
        echo "FAIL: cmake --install $build" >&2
        exit 1
    fi
    mv "$scratch/staging" "$prefix"
    ;;
esac

# ---- The package -------------------------------------------------------------
# configure NAME [CMAKE ARGS...]: configures $scratch/NAME (its CMakeLists.txt
# written by the caller), output in $scratch/NAME.log; the status is cmake's.
configure() {
    local name="$1"
    shift
    cmake -S "$scratch/$name" -B "$scratch/$name/build" "$@" >"$scratch/$name.log" 2>&1
}
# new_project NAME BODY [MINIMUM]: a project with no language whose
# CMakeLists.txt is BODY, for CMake MINIMUM (3.16) and later.
new_project() {
    mkdir -p "$scratch/$1"
    printf 'cmake_minimum_required(VERSION %s)\nproject(%s NONE)\n%s\n' "${3:-3.16}" "$1" "$2" >"$scratch/$1/CMakeLists.txt"
}

package_tests() {
    local where
    # What the package defines, from the moved prefix on CMAKE_PREFIX_PATH.
    new_project found '
find_package(vantrel CONFIG REQUIRED)
message(STATUS "vantrel_VERSION=${vantrel_VERSION}")
foreach(program vantrel_image vantrel_image_info vantrel_bootloader2_tool)
  get_target_property(configs vantrel::${program} IMPORTED_CONFIGURATIONS)
  list(GET configs 0 config)
  get_target_property(file vantrel::${program} IMPORTED_LOCATION_${config})
  message(STATUS "${program}=${file}")
endforeach()
if(NOT COMMAND vantrel_add_download_image)
  message(FATAL_ERROR "no vantrel_add_download_image()")
endif()'
    if configure found -DCMAKE_PREFIX_PATH="$prefix"; then
        expect_in "$scratch/found.log" "Found vantrel $version: $prefix/bin/vantrel_image" "the package's message"
        expect_in "$scratch/found.log" "vantrel_VERSION=$version" "vantrel_VERSION"
        for program in vantrel_image vantrel_image_info vantrel_bootloader2_tool; do
            expect_in "$scratch/found.log" "$program=$prefix/bin/$program" "vantrel::$program"
        done
    else
        fail "find_package(vantrel) with the moved prefix on CMAKE_PREFIX_PATH:"
        cat "$scratch/found.log" >&2
    fi

    # A bin folder on PATH is enough: CMake looks in its parent, the prefix.
    rm -rf "$scratch/found/build"
    if PATH="$prefix/bin:$PATH" configure found; then
        expect_in "$scratch/found.log" "Found vantrel $version: $prefix/bin/vantrel_image" "found from PATH"
    else
        fail "find_package(vantrel) with $prefix/bin on PATH:"
        cat "$scratch/found.log" >&2
    fi

    # The build tree is the same package, with the programs built there.
    rm -rf "$scratch/found/build"
    where="$(cd "$build" && pwd)"
    if configure found -Dvantrel_DIR="$where"; then
        expect_in "$scratch/found.log" "Found vantrel $version: $where/vantrel_image" "the build tree's package"
    else
        fail "find_package(vantrel) with -Dvantrel_DIR=$where:"
        cat "$scratch/found.log" >&2
    fi

    # Same major version, at least the minor asked for.
    local request accepted
    while read -r request accepted; do
        new_project "version" "find_package(vantrel $request CONFIG REQUIRED)"
        if configure version -DCMAKE_PREFIX_PATH="$prefix"; then
            [ "$accepted" = yes ] || fail "find_package(vantrel $request) accepted version $version"
        else
            if [ "$accepted" = yes ]; then
                fail "find_package(vantrel $request) refused version $version:"
                cat "$scratch/version.log" >&2
            else
                expect_in "$scratch/version.log" "version: $version" "find_package(vantrel $request) refused"
            fi
        fi
        rm -rf "$scratch/version"
    done <<EOF
$major yes
$major.$minor yes
$version yes
$major.$((minor + 1)) no
$((major + 1)) no
$((major - 1)) no
EOF

    # A cross toolchain confines find_package() to its sysroot; the host's
    # packer is found past it with NO_CMAKE_FIND_ROOT_PATH.
    local confined='set(CMAKE_FIND_ROOT_PATH ${CMAKE_CURRENT_SOURCE_DIR}/sysroot)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)'
    new_project confined "$confined
find_package(vantrel CONFIG QUIET)
if(vantrel_FOUND)
  message(FATAL_ERROR \"found in the sysroot: \${vantrel_DIR}\")
endif()
find_package(vantrel CONFIG REQUIRED NO_CMAKE_FIND_ROOT_PATH)"
    if configure confined -DCMAKE_PREFIX_PATH="$prefix"; then
        expect_in "$scratch/confined.log" "Found vantrel $version: $prefix/bin/vantrel_image" "NO_CMAKE_FIND_ROOT_PATH"
    else
        fail "a confined package search:"
        cat "$scratch/confined.log" >&2
    fi

    # Each wrong call is a configure error that names what is wrong.
    local call expected count=0
    while IFS='|' read -r call expected; do
        new_project misuse "find_package(vantrel CONFIG REQUIRED)
add_custom_target(documents)
file(WRITE \${CMAKE_CURRENT_SOURCE_DIR}/boot2.bin boot2)
file(WRITE \${CMAKE_CURRENT_SOURCE_DIR}/app.bin app)
vantrel_add_download_image(flash $call)"
        if configure misuse -DCMAKE_PREFIX_PATH="$prefix"; then
            fail "vantrel_add_download_image(flash $call) was accepted"
        else
            expect_in "$scratch/misuse.log" "vantrel_add_download_image(flash): $expected" "vantrel_add_download_image(flash $call)"
        fi
        rm -rf "$scratch/misuse"
        count=$((count + 1))
    done <<'EOF'
BOOT2 boot2.bin|APP1 is required
APP1 app.bin APP1_ADDRESS 0x11003000|BOOT2 is required
BOOT2 boot2.bin APP1 app.bin APP1_ADRESS 0x11003000|unknown keyword 'APP1_ADRESS'
BOOT2 boot2.bin APP1 app.bin app.bin|unknown keyword 'app.bin'
BOOT2 boot2.bin APP1 app.bin THIRD app.bin|THIRD needs APP2
BOOT2 boot2.bin APP1 app.bin APP2_ADDRESS 0x11010000|APP2_ADDRESS needs APP2
BOOT2 boot2.bin APP1 app.bin APP2_STATUS 2|APP2_STATUS needs APP2
BOOT2 boot2.bin APP1 app.bin APP2 app.bin THIRD_ADDRESS 0x11020000|THIRD_ADDRESS needs THIRD
BOOT2 boot2.bin APP1 app.bin FORMAT hex|FORMAT 'hex' is not one of bin, ihex, srec
BOOT2 boot2.bin APP1 app.bin FORMAT bin BASE 0x11000000|BASE is the address
BOOT2 boot2.bin APP1 app.bin BASE 0x11000000|BASE is the address
BOOT2 boot2.bin APP1 app.bin APP1 app.bin|APP1 is given twice
BOOT2 boot2.bin APP1 APP1_ADDRESS 0x11003000|APP1 needs a value
BOOT2 boot2.bin APP1 app.bin OUTPUT|OUTPUT needs a value
BOOT2 boot2.bin APP1 app1.bin|APP1 'app1.bin' is neither a target nor a file
BOOT2 documents APP1 app.bin|BOOT2 names the target 'documents', which is not an executable
EOF
    [ "$count" -eq 16 ] || fail "ran $count of the 16 wrong calls"

    # Raw files by relative path, from the source folder; ALL packs them in
    # the default build. Equal to the packer run by hand. The second image
    # names a program target that is defined after the call, and goes into
    # a folder that Make does not make. The project asks for an old CMake's
    # behaviour, which the package does not take on.
    new_project raw "find_package(vantrel CONFIG REQUIRED)
vantrel_add_download_image(flash BOOT2 parts/boot2.bin APP1 parts/app1.bin APP1_ADDRESS 0x11003000
                           APP1_STATUS 3 ALL)
vantrel_add_download_image(later BOOT2 parts/boot2.bin APP1 app1_program APP1_ADDRESS 0x11003000
                           APP1_STATUS 3 OUTPUT images/later.bin ALL)
add_executable(app1_program IMPORTED)
set_target_properties(app1_program PROPERTIES IMPORTED_LOCATION \${CMAKE_CURRENT_SOURCE_DIR}/parts/app1.bin)" 3.1
    mkdir -p "$scratch/raw/parts"
    head -c 6000 /dev/urandom >"$scratch/raw/parts/boot2.bin"
    head -c 20000 /dev/urandom >"$scratch/raw/parts/app1.bin"
    if configure raw -G "Unix Makefiles" -DCMAKE_PREFIX_PATH="$prefix" &&
        cmake --build "$scratch/raw/build" >>"$scratch/raw.log" 2>&1; then
        "$prefix/bin/vantrel_image" pack -o "$scratch/raw/direct.bin" --boot2 "$scratch/raw/parts/boot2.bin" \
            --app1 "$scratch/raw/parts/app1.bin" --app1-addr 0x11003000 --app1-status 3 >/dev/null ||
            fail "the direct pack of the raw files"
        cmp -s "$scratch/raw/build/flash.bin" "$scratch/raw/direct.bin" ||
            fail "the image of raw files differs from the direct pack"
        cmp -s "$scratch/raw/build/images/later.bin" "$scratch/raw/direct.bin" ||
            fail "the image of a program target defined after the call differs from the direct pack"
    else
        fail "the image of raw files:"
        cat "$scratch/raw.log" >&2
    fi

    # The output's own keywords reach the packer: each image equals the
    # packer's, run by hand with the same options; an image larger than
    # FLASH_SIZE fails the build and leaves no image.
    local name keywords output options body="find_package(vantrel CONFIG REQUIRED)"
    local formats='hex|FORMAT ihex BASE 0x10000000 PAD_TO 64K FLASH_SIZE 1M|hex.hex|--format ihex --base 0x10000000 --pad-to 64K --flash-size 1M
srec|FORMAT srec JSON srec.json|srec.srec|--format srec
named|OUTPUT images/named.s37 BASE 0x11000000|images/named.s37|--base 0x11000000
padded|FORMAT bin PAD_TO 0x10000|padded.bin|--format bin --pad-to 0x10000'
    while IFS='|' read -r name keywords output options; do
        body+="
vantrel_add_download_image($name BOOT2 parts/boot2.bin APP1 parts/app1.bin APP1_ADDRESS 0x11003000 $keywords ALL)"
    done <<<"$formats"
    body+="
vantrel_add_download_image(too_big BOOT2 parts/boot2.bin APP1 parts/app1.bin APP1_ADDRESS 0x11003000 FLASH_SIZE 16K)"
    new_project formats "$body"
    cp -r "$scratch/raw/parts" "$scratch/formats/"
    if configure formats -G Ninja -DCMAKE_PREFIX_PATH="$prefix" &&
        cmake --build "$scratch/formats/build" >>"$scratch/formats.log" 2>&1; then
        while IFS='|' read -r name keywords output options; do
            # shellcheck disable=SC2086 # the options are words
            "$prefix/bin/vantrel_image" pack -o "$scratch/formats/direct-${output##*/}" \
                --boot2 "$scratch/raw/parts/boot2.bin" --app1 "$scratch/raw/parts/app1.bin" --app1-addr 0x11003000 \
                $options >/dev/null || fail "the direct pack with $options"
            cmp -s "$scratch/formats/build/$output" "$scratch/formats/direct-${output##*/}" ||
                fail "$keywords: $output differs from the direct pack with $options"
        done <<<"$formats"
        [ -s "$scratch/formats/build/srec.json" ] || fail "JSON srec.json: no JSON written"
        if cmake --build "$scratch/formats/build" --target too_big >"$scratch/too_big.log" 2>&1; then
            fail "FLASH_SIZE 16K: a 32 KiB image was packed"
        else
            expect_in "$scratch/too_big.log" "more than the 16384 bytes" "FLASH_SIZE 16K"
            [ ! -e "$scratch/formats/build/too_big.bin" ] || fail "FLASH_SIZE 16K: the failed build left too_big.bin"
        fi
    else
        fail "the images in other formats:"
        cat "$scratch/formats.log" >&2
    fi

    # The README's example is the firmware project's call, line for line.
    readme_block cmake | grep -v '^ *$' >"$scratch/readme.cmake"
    [ -s "$scratch/readme.cmake" ] || fail "the README has no cmake example"
    while IFS= read -r line; do
        grep -qxF -- "$line" "$here/firmware/CMakeLists.txt" ||
            fail "the README's CMake line is not in the firmware project: $line"
    done <"$scratch/readme.cmake"
}

# readme_block LANGUAGE: the lines of the README's ```LANGUAGE blocks.
readme_block() {
    awk -v open="\`\`\`$1" '$0 == open { inside = 1; next } inside && /^```/ { inside = 0 } inside' "$source/README.md"
}

# ---- The firmware project ------------------------------------------------------
# build_firmware LOGNAME: builds $work, output in $scratch/LOGNAME.log.
build_firmware() {
    cmake --build "$work" >"$scratch/$1.log" 2>&1
}
stamp() {
    stat -c '%i %.9Y' "$@"
}
# expect_image WHAT APP2_STATUS: the built image equals vantrel_image pack of
# the same ELF files, and the positional packer's image of their binaries.
expect_image() {
    local what="$1" status="$2"
    "$prefix/bin/vantrel_image" pack -o "$scratch/direct.bin" --boot2 "$work/boot2.elf" \
        --app1 "$work/app1.elf" --app1-addr 0x11003000 --app2 "$work/app2.elf" --app2-addr 0x11010000 \
        --app2-status "$status" --third "$work/calibration.bin" --third-addr 0x11020000 >/dev/null ||
        fail "$what: the direct pack failed"
    cmp -s "$work/flash.bin" "$scratch/direct.bin" || fail "$what: the image differs from a direct pack of the ELF files"
    for program in boot2 app1 app2; do
        llvm-objcopy -O binary "$work/$program.elf" "$scratch/$program.bin"
    done
    "$prefix/bin/vantrel_bootloader2_tool" "$scratch/boot2.bin" "$scratch/app1.bin" 0x11003000 1 \
        "$scratch/app2.bin" 0x11010000 "$status" "$work/calibration.bin" 0x11020000 1 "$scratch/packer.bin" 1 \
        <&- >/dev/null 2>&1 || fail "$what: the positional packer failed"
    cmp -s "$work/flash.bin" "$scratch/packer.bin" ||
        fail "$what: the image differs from the positional packer's image of the llvm-objcopy binaries"
    # The JSON is the packer's, for this very pack.
    "$prefix/bin/vantrel_image" pack --dry-run -o "$work/flash.bin" --boot2 "$work/boot2.elf" \
        --app1 "$work/app1.elf" --app1-addr 0x11003000 --app2 "$work/app2.elf" --app2-addr 0x11010000 \
        --app2-status "$status" --third "$work/calibration.bin" --third-addr 0x11020000 --json >"$scratch/direct.json"
    cmp -s "$work/flash.json" "$scratch/direct.json" || fail "$what: flash.json is not the packer's --json result"
}
# expect_nothing_to_do WHAT: a build now runs no command.
expect_nothing_to_do() {
    local before
    before="$(stamp "$work/flash.bin" "$work/app1.elf" "$work/app2.elf")"
    if [ "$generator" = Ninja ]; then
        ninja -C "$work" -n -d explain >"$scratch/explain.log" 2>&1
        if [ "$(grep -v "^ninja: Entering directory" "$scratch/explain.log")" != "ninja: no work to do." ]; then
            fail "$what: ninja -n -d explain finds work:"
            cat "$scratch/explain.log" >&2
        fi
    fi
    build_firmware again || fail "$what: the second build failed"
    if grep -E "Packing|Linking|Building|Generating" "$scratch/again.log" >&2; then
        fail "$what: the second build ran the commands above"
    fi
    [ "$(stamp "$work/flash.bin" "$work/app1.elf" "$work/app2.elf")" = "$before" ] ||
        fail "$what: the second build rewrote the image or a program"
}
# expect_refused WHAT MESSAGE: the build fails with the packer's MESSAGE and
# leaves neither the image nor its JSON.
expect_refused() {
    if build_firmware refused; then
        fail "$1: the build succeeded"
    fi
    expect_in "$scratch/refused.log" "$2" "$1"
    [ ! -e "$work/flash.bin" ] || fail "$1: the build failed but left flash.bin"
    [ ! -e "$work/flash.json" ] || fail "$1: the build failed but left flash.json"
}
# edit FILE SED-EXPRESSION: changes the scratch copy of the project.
edit() {
    sed -i "$2" "$project/$1"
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

firmware_tests() {
    need "the firmware project" clang ld.lld llvm-objcopy
    case "$generator" in
    Ninja) need "the firmware project with Ninja" ninja ;;
    "Unix Makefiles") need "the firmware project with Make" make ;;
    esac
    project="$scratch/firmware" work="$scratch/firmware-build"
    cp -r "$here/firmware" "$project"
    # Ninja finds the package from CMAKE_PREFIX_PATH, Make from PATH.
    local find=(-DCMAKE_PREFIX_PATH="$prefix")
    if [ "$installed" -eq 1 ]; then
        find=()
    elif [ "$generator" != Ninja ]; then
        find=()
        export PATH="$prefix/bin:$PATH"
    fi
    if ! cmake -S "$project" -B "$work" -G "$generator" -DCMAKE_TOOLCHAIN_FILE="$project/cortex-m3-clang.cmake" \
        "${find[@]}" >"$scratch/configure.log" 2>&1; then
        cat "$scratch/configure.log" >&2
        echo "FAIL: the firmware project does not configure" >&2
        exit 1
    fi
    expect_in "$scratch/configure.log" "Found vantrel $version: $prefix/bin/vantrel_image" "the firmware project's package"
    if ! build_firmware first; then
        cat "$scratch/first.log" >&2
        echo "FAIL: the firmware project does not build" >&2
        exit 1
    fi
    expect_image "the first build" 2
    expect_nothing_to_do "after the first build"

    # One program changed: it alone is linked again, and the image packed.
    edit app2.c 's/"counter"/"presses"/'
    local app1_before
    app1_before="$(stamp "$work/app1.elf")"
    build_firmware changed || fail "the build after app2.c changed"
    expect_in "$scratch/changed.log" "Linking C executable app2.elf" "app2.c changed"
    expect_in "$scratch/changed.log" "Packing the download image flash.bin" "app2.c changed"
    [ "$(stamp "$work/app1.elf")" = "$app1_before" ] || fail "app2.c changed, and app1.elf was linked again"
    cmp -s "$work/flash.bin" "$scratch/direct.bin" && fail "app2.c changed, and the image stayed the same"
    expect_image "after app2.c changed" 2
    expect_nothing_to_do "after app2.c changed"

    # A new packer (an install over the old one) packs again.
    touch "$prefix/bin/vantrel_image"
    build_firmware tool || fail "the build after the packer changed"
    expect_in "$scratch/tool.log" "Packing the download image flash.bin" "the packer changed"
    expect_nothing_to_do "after the packer changed"

    # A changed option packs again, with that option.
    edit CMakeLists.txt 's/APP2_STATUS 2/APP2_STATUS 5/'
    build_firmware status || fail "the build after APP2_STATUS changed"
    expect_in "$scratch/status.log" "Packing the download image flash.bin" "APP2_STATUS changed"
    expect_image "after APP2_STATUS changed" 5
    expect_nothing_to_do "after APP2_STATUS changed"

    # A mistyped address fails the build, every time, and leaves no image.
    edit CMakeLists.txt 's/APP1_ADDRESS 0x11003000/APP1_ADDRESS 0x11004000/'
    expect_refused "APP1_ADDRESS 0x11004000" "linked to run from 0x11003000 but --app1-addr is 0x11004000"
    expect_refused "APP1_ADDRESS 0x11004000, built again" "linked to run from 0x11003000 but --app1-addr is 0x11004000"
    edit CMakeLists.txt 's/APP1_ADDRESS 0x11004000/APP1_ADDRESS 0x11003000/'
    edit CMakeLists.txt 's/APP2_ADDRESS 0x11010000/APP2_ADDRESS 0x11011000/'
    expect_refused "APP2_ADDRESS 0x11011000" "linked to run from 0x11010000 but --app2-addr is 0x11011000"
    edit CMakeLists.txt 's/APP2_ADDRESS 0x11011000/APP2_ADDRESS 0x11010000/'
    build_firmware fixed || fail "the build after the address was put right"
    expect_image "after the address was put right" 5

    if [ "$generator" = "Unix Makefiles" ]; then
        makefile_example
    fi
}

# The README's Makefile rule, run on the programs the firmware build linked:
# the same image; up to date when nothing changed; packed again when a
# program changes.
makefile_example() {
    local dir="$scratch/makefile"
    mkdir -p "$dir"
    readme_block make >"$dir/Makefile"
    [ -s "$dir/Makefile" ] || { fail "the README has no make example"; return; }
    cp "$work/boot2.elf" "$work/app1.elf" "$work/app2.elf" "$work/calibration.bin" "$dir/"
    # The example's status for APP2 is the project's before this test changed it.
    if ! make -C "$dir" >"$scratch/make.log" 2>&1; then
        fail "the README's Makefile:"
        cat "$scratch/make.log" >&2
        return
    fi
    edit CMakeLists.txt 's/APP2_STATUS 5/APP2_STATUS 2/'
    build_firmware original || fail "the build with APP2_STATUS 2"
    cmp -s "$dir/flash.bin" "$work/flash.bin" || fail "the README's Makefile packs another image than the CMake build"
    make -s -C "$dir" -q || fail "the README's Makefile: make -q finds flash.bin out of date"
    touch "$dir/app1.elf"
    make -s -C "$dir" -q && fail "the README's Makefile: make -q finds flash.bin up to date after app1.elf changed"
    make -C "$dir" >"$scratch/make.log" 2>&1 || fail "the README's Makefile after app1.elf changed"
    cmp -s "$dir/flash.bin" "$work/flash.bin" || fail "the README's Makefile packs another image after app1.elf changed"
}

case "$mode" in
package)
    [ "$installed" -eq 0 ] || { echo "package_test.sh: package tests move their own install" >&2; exit 2; }
    need "the package test" ninja make
    package_tests
    ;;
firmware) firmware_tests ;;
*)
    echo "package_test.sh: unknown mode '$mode'" >&2
    exit 2
    ;;
esac
if [ "$failures" -ne 0 ]; then
    echo "cmake package ($mode${5:+, $5}): failed checks: $failures" >&2
    exit 1
fi
echo "cmake package ($mode${5:+, $5}): as expected"
