#!/usr/bin/env bash
# The CMake package and vantrel_add_download_image(), used as a firmware
# project uses them, with CMake, Ninja and Make as the judges.
#
#   package_test.sh package BUILD_DIR VERSION SOURCE_DIR
#       find_package() from a moved install prefix, from PATH and from the
#       build tree; the version check; a cross toolchain's confined package
#       search; every wrong call refused at configure time, naming the
#       keyword, and every wrong value by the packer's own reader, in the
#       call's keywords at its line; images packed from raw files given by
#       relative path, in each output format with BASE, PAD_TO, FLASH_SIZE,
#       OMIT_ERASED, ONLY and PROVENANCE; folders named as the targets
#       defined after the call; the README's and the guide's CMake, linker
#       script and Meson examples are the fixture projects' own lines.
#       The layout variables agree with the packer; the VERIFY step removes
#       an image that does not match; a generated input (a text third image
#       with THIRD_FORMAT raw) and a custom target's file, each shared by a
#       binary and a HEX image, are made once under Make -j2 and Ninja; the
#       VANTREL_IMAGE_FILE property; the ADD_TEST tests pass, and fail on a
#       damaged image.
#   package_test.sh library BUILD_DIR VERSION SOURCE_DIR [GENERATOR]
#       libvantrel from the moved install: its soname and exported symbols;
#       the guide's C example built with find_package(vantrel) in a C-only
#       project against vantrel::vantrel and vantrel::vantrel_static packs
#       the image and prints the map that vantrel_image pack does.
#   package_test.sh firmware BUILD_DIR|--installed=PREFIX VERSION SOURCE_DIR GENERATOR [LINKER]
#       the firmware project (a toolchain file: clang and ld.lld, or with
#       LINKER gnu-ld gcc-arm-none-eabi and GNU ld) built with GENERATOR, its
#       linker scripts on the package's vantrel_layout.ld: the image and its
#       HEX copy equal a direct pack of the ELF files and the positional
#       packer's image of their llvm-objcopy binaries; the calibration table
#       they share is made once; a second build does nothing; a changed
#       program is re-linked alone and re-packed; a changed tool or option
#       re-packs; a mistyped address fails the build and leaves no image;
#       the ADD_TEST tests pass; the linker's symbols are the package's
#       variables; boot2 over 8 KiB and an APP1 at 0x11004000 fail the link;
#       an XIP APP1_ADDRESS no program could take stops the configure at the
#       call's line. The layout project (layout/: vantrel_flash_layout() and
#       LAYOUT) with the same toolchain: an APP1 grown into APP2 fails its
#       link naming the region, a moved third image moves the links, the C
#       code's address and the image, overlapping parts stop the configure,
#       and under Ninja Multi-Config each configuration packs its own image.
#       With Unix Makefiles the README's Makefile rule is run on the same
#       programs too (a changed option packs again), and stops with its
#       error when the packer is missing; with GNU ld the Meson recipe.
# Exit status 77: skipped (a firmware tool is missing), with the reason.
set -uo pipefail
export LC_ALL=C

if [ $# -lt 4 ]; then
    echo "usage: package_test.sh package|library|firmware BUILD_DIR|--installed=PREFIX VERSION SOURCE_DIR [GENERATOR [LINKER]]" >&2
    exit 2
fi
mode="$1" build="$2" version="$3" source="$4" generator="${5:-Ninja}" linker="${6:-lld}"
here="$(cd "$(dirname "$0")" && pwd)"
major="${version%%.*}"
minor="${version#*.}" minor="${minor%%.*}"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/test_helpers.sh"
# expect_in FILE TEXT WHAT: FILE holds TEXT (a fixed string), wherever CMake
# broke its lines.
expect_in() {
    tr -s ' \n' '  ' <"$1" | grep -F -- "$2" >/dev/null || { fail "$3: no '$2' in:"; sed 's/^/    /' "$1" >&2; }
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
BOOT2 boot2.bin BOOT2_FORMAT bin APP1 app.bin|BOOT2_FORMAT 'bin' is not one of auto, raw, elf, ihex, srec
BOOT2 boot2.bin APP1 app.bin APP2_FORMAT raw|APP2_FORMAT needs APP2
BOOT2 boot2.bin APP1 app.bin APP2 app.bin THIRD_FORMAT raw|THIRD_FORMAT needs THIRD
BOOT2 boot2.bin APP1 app.bin VERIFY VERIFY|VERIFY is given twice
EOF
    [ "$count" -eq 20 ] || fail "ran $count of the 20 wrong calls"

    # Each wrong value is refused when the project is configured, by the
    # packer's own reader, in the call's keywords and at the call's line;
    # a call deferred to the end of its directory (APP2 a target defined
    # after it) is placed where it was made.
    count=0
    while IFS='|' read -r call expected; do
        new_project values "find_package(vantrel CONFIG REQUIRED)
file(WRITE \${CMAKE_CURRENT_SOURCE_DIR}/boot2.bin boot2)
file(WRITE \${CMAKE_CURRENT_SOURCE_DIR}/app.bin app)
$call
add_executable(later IMPORTED)"
        if configure values -DCMAKE_PREFIX_PATH="$prefix"; then
            fail "$call was accepted"
        else
            expect_in "$scratch/values.log" "CMakeLists.txt:6: $expected" "$call"
            grep -e "--app\|--third\|--pad\|Try 'vantrel_image" "$scratch/values.log" >&2 &&
                fail "$call: the refusal names the packer's options"
        fi
        rm -rf "$scratch/values"
        count=$((count + 1))
    done <<'EOF'
vantrel_add_download_image(flash BOOT2 boot2.bin APP1 app.bin APP2 app.bin APP2_STATUS 300)|vantrel_add_download_image(flash): APP2_STATUS '300' is above 255
vantrel_add_download_image(flash BOOT2 boot2.bin APP1 app.bin APP1_ADDRESS 0x11004000)|vantrel_add_download_image(flash): APP1_ADDRESS: APP1 load address 0x11004000 is an XIP address other than 0x11003000
vantrel_add_download_image(flash BOOT2 boot2.bin APP1 app.bin APP1_ADDRESS 11003000)|vantrel_add_download_image(flash): APP1_ADDRESS '11003000' is not hexadecimal
vantrel_add_download_image(flash BOOT2 boot2.bin APP1 app.bin PAD_TO 1m)|vantrel_add_download_image(flash): PAD_TO '1m' has a lower-case m suffix
vantrel_add_download_image(flash BOOT2 boot2.bin APP1 app.bin APP2 app.bin THIRD app.bin THIRD_FORMAT raw)|vantrel_add_download_image(flash): THIRD needs THIRD_ADDRESS: third image file 'app.bin' is a raw binary
vantrel_add_download_image(flash BOOT2 boot2.bin APP1 app.bin APP2 app.bin APP2_ADDRESS 0x11010800)|vantrel_add_download_image(flash): APP2_ADDRESS: APP2 load address 0x11010800 is an XIP address off a 4096-byte sector boundary
vantrel_add_download_image(flash BOOT2 boot2.bin APP1 app.bin APP2 later APP2_STATUS 0x100)|vantrel_add_download_image(flash): APP2_STATUS '0x100' is above 255
vantrel_add_download_image(flash BOOT2 boot2.bin APP1 app.bin FORMAT ihex BASE 0x100000000)|vantrel_add_download_image(flash): BASE '0x100000000'
vantrel_flash_layout(flash APP2_ADDRESS 0x11010800)|vantrel_flash_layout(flash): APP2_ADDRESS 0x11010800 is not on a 4096-byte sector
vantrel_flash_layout(flash APP2_ADDRESS 0x11010000 FLASH_SIZE 32M)|vantrel_flash_layout(flash): FLASH_SIZE 33554432 is larger than the XIP window
vantrel_flash_layout(flash THIRD_ADDRESS 0x11020000)|vantrel_flash_layout(flash): THIRD_ADDRESS needs APP2_ADDRESS
vantrel_flash_layout(flash APP2_ADDRESS 0x11010000 APP1_SIZE 1M)|vantrel_flash_layout(flash): APP1_SIZE 1048576 from 0x11003000 runs past 0x11010000, where APP2 starts
vantrel_flash_layout(flash APP2_ADRESS 0x11010000)|vantrel_flash_layout(flash): unknown keyword 'APP2_ADRESS'
EOF
    [ "$count" -eq 13 ] || fail "ran $count of the 13 wrong values"
    # The line is the call's own, whatever comes before it: a block comment
    # that quotes the call, brackets and semicolons, the command in capitals.
    new_project values "#[[ as the guide has it:
vantrel_add_download_image(flash BOOT2 boot2.bin APP1 app.bin)
]]
set(parts \"a;b[\")
find_package(vantrel CONFIG REQUIRED)
file(WRITE \${CMAKE_CURRENT_SOURCE_DIR}/boot2.bin boot2)

VANTREL_ADD_DOWNLOAD_IMAGE( flash
  BOOT2 boot2.bin APP1 boot2.bin APP1_STATUS 0x1ff)"
    if configure values -DCMAKE_PREFIX_PATH="$prefix"; then
        fail "APP1_STATUS 0x1ff was accepted"
    else
        expect_in "$scratch/values.log" "CMakeLists.txt:10: vantrel_add_download_image(flash): APP1_STATUS '0x1ff'" \
            "a call after a block comment that quotes it"
    fi
    rm -rf "$scratch/values"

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
padded|FORMAT bin PAD_TO 0x10000|padded.bin|--format bin --pad-to 0x10000
erased|FORMAT ihex OMIT_ERASED PAD_TO 64K|erased.hex|--format ihex --omit-erased --pad-to 64K
partial|FORMAT srec ONLY boot2 app1 VERIFY|partial.srec|--format srec --only boot2 --only app1
provenance|PROVENANCE statements/provenance.json|provenance.bin|--format bin'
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
        # PROVENANCE: the packer's statement of the image it wrote, in a
        # folder the build makes.
        local digest
        digest="$(sha256sum "$scratch/formats/build/provenance.bin" | cut -d' ' -f1)"
        grep -q "$digest" "$scratch/formats/build/statements/provenance.json" 2>/dev/null ||
            fail "PROVENANCE: statements/provenance.json does not name the image's SHA-256 $digest"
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

    # The common layout of folders named as the programs, beside targets of
    # those names defined after the call: the targets are packed. A folder
    # that no target stands for is refused, naming it.
    new_project folders "find_package(vantrel CONFIG REQUIRED)
vantrel_add_download_image(flash BOOT2 boot2 BOOT2_FORMAT raw APP1 app1 APP1_FORMAT raw APP1_ADDRESS 0x11003000 ALL)
foreach(program boot2 app1)
  add_executable(\${program} IMPORTED)
  set_target_properties(\${program} PROPERTIES IMPORTED_LOCATION \${CMAKE_CURRENT_SOURCE_DIR}/parts/\${program}.bin)
endforeach()" 3.19
    mkdir -p "$scratch/folders/boot2" "$scratch/folders/app1"
    cp -r "$scratch/raw/parts" "$scratch/folders/"
    if configure folders -G Ninja -DCMAKE_PREFIX_PATH="$prefix" &&
        cmake --build "$scratch/folders/build" >>"$scratch/folders.log" 2>&1; then
        "$prefix/bin/vantrel_image" verify "$scratch/folders/build/flash.bin" --boot2 "$scratch/raw/parts/boot2.bin" \
            --app1 "$scratch/raw/parts/app1.bin" --app1-addr 0x11003000 >/dev/null ||
            fail "folders beside targets: the image is not the targets' files"
    else
        fail "folders named as the targets defined after the call:"
        cat "$scratch/folders.log" >&2
    fi
    sed -i 's/^foreach(program boot2 app1)$/foreach(program boot2)/' "$scratch/folders/CMakeLists.txt"
    rm -rf "$scratch/folders/build"
    if configure folders -G Ninja -DCMAKE_PREFIX_PATH="$prefix"; then
        fail "a folder app1 that no target stands for was taken"
    else
        expect_in "$scratch/folders.log" "APP1 'app1' is neither a target nor a file: $scratch/folders/app1 is a folder, and this directory defines no target 'app1'" "a folder app1 without its target"
    fi

    layout_tests
    verify_step_test
    local shared_generator
    for shared_generator in "Unix Makefiles" Ninja; do
        shared_input_tests "$shared_generator"
    done

    # The README's and the guide's examples are the firmware projects' own
    # lines: their CMake calls (firmware/, and layout/ whose flash is
    # described once) and the layout's linker script.
    readme_block cmake | grep -v '^ *$' >"$scratch/readme.cmake"
    [ -s "$scratch/readme.cmake" ] || fail "the README has no cmake example"
    while IFS= read -r line; do
        grep -qxF -- "$line" "$here/firmware/CMakeLists.txt" "$here/layout/CMakeLists.txt" ||
            fail "the README's CMake line is not in the firmware projects: $line"
    done <"$scratch/readme.cmake"
    readme_block meson | grep -v '^ *$' >"$scratch/readme.meson"
    [ -s "$scratch/readme.meson" ] || fail "the guide has no Meson example"
    while IFS= read -r line; do
        grep -qxF -- "$line" "$here/meson/meson.build" || fail "the guide's Meson line is not in meson/meson.build: $line"
    done <"$scratch/readme.meson"
    readme_block ld | grep -v '^ *$' >"$scratch/readme.ld"
    [ -s "$scratch/readme.ld" ] || fail "the guide has no linker-script example"
    while IFS= read -r line; do
        grep -qxF -- "$line" "$here"/layout/*.ld || fail "the guide's linker-script line is not in layout/: $line"
    done <"$scratch/readme.ld"
}

# The layout's variables, from the moved install and from the build tree: the
# folder of vantrel_layout.ld, and numbers that the packer agrees with: boot2
# may take VANTREL_BOOT2_SIZE bytes and not one more, APP1 goes at
# VANTREL_APP1_ADDRESS and not a sector further; the linker-script include
# defines every variable as a symbol of the same value.
layout_tests() {
    local where dir
    new_project layout '
find_package(vantrel CONFIG REQUIRED)
get_cmake_property(names VARIABLES)
foreach(name IN LISTS names)
  if(name MATCHES "^VANTREL_")
    message(STATUS "layout ${name}=${${name}}")
  endif()
endforeach()'
    for where in build prefix; do
        rm -rf "$scratch/layout/build"
        if [ "$where" = prefix ]; then
            dir="$prefix/share/vantrel-bootloader2-tool/ld"
            configure layout -DCMAKE_PREFIX_PATH="$prefix"
        else
            dir="$(cd "$build" && pwd)/ld"
            configure layout -Dvantrel_DIR="$(cd "$build" && pwd)"
        fi || { fail "the layout project from the $where:"; cat "$scratch/layout.log" >&2; return; }
        expect_in "$scratch/layout.log" "layout VANTREL_LINKER_SCRIPT_DIR=$dir" "VANTREL_LINKER_SCRIPT_DIR from the $where"
        [ -f "$dir/vantrel_layout.ld" ] || fail "no vantrel_layout.ld in $dir"
    done
    sed -n 's/^-- layout \(VANTREL_[A-Z0-9_]*\)=\(.*\)$/\1 \2/p' "$scratch/layout.log" >"$scratch/layout.vars"
    local name value defined symbols=0
    local boot2_size="" app1_address="" sector_size=""
    while read -r name value; do
        case "$name" in
        VANTREL_LINKER_SCRIPT_DIR) continue ;;
        VANTREL_BOOT2_SIZE) boot2_size="$value" ;;
        VANTREL_APP1_ADDRESS) app1_address="$value" ;;
        VANTREL_SECTOR_SIZE) sector_size="$value" ;;
        esac
        defined="$(sed -n "s/^$name = \(0x[0-9A-Fa-f]*\);.*/\1/p" "$dir/vantrel_layout.ld")"
        if [ -z "$defined" ] || [ $((defined)) -ne $((value)) ]; then
            fail "vantrel_layout.ld defines $name as '$defined', the package's variable is $value"
        fi
        symbols=$((symbols + 1))
    done <"$scratch/layout.vars"
    [ "$symbols" -ge 9 ] || fail "only $symbols layout variables: $(cat "$scratch/layout.vars")"
    [ "$boot2_size $app1_address $sector_size" = "8192 0x11003000 4096" ] ||
        fail "the layout's variables: $(tr '\n' ' ' <"$scratch/layout.vars")"
    grep -qF "VANTREL_BOOT2 (rx) : ORIGIN = 0x11000000, LENGTH = 0x00002000" "$dir/vantrel_layout.ld" ||
        fail "vantrel_layout.ld has no 8 KiB region VANTREL_BOOT2 at 0x11000000"
    grep -qiF "VANTREL_APP1 (rx) : ORIGIN = 0x11003000, LENGTH = 0x00FFD000" "$dir/vantrel_layout.ld" ||
        fail "vantrel_layout.ld has no region VANTREL_APP1 from 0x11003000 to the end of the XIP window"
    # The packer's own limits.
    local packer="$prefix/bin/vantrel_image" bytes
    head -c 100 /dev/urandom >"$scratch/layout-app1.bin"
    for bytes in "$boot2_size" $((boot2_size + 1)); do
        head -c "$bytes" /dev/urandom >"$scratch/layout-boot2.bin"
        if "$packer" pack --dry-run -o "$scratch/layout.bin" --boot2 "$scratch/layout-boot2.bin" \
            --app1 "$scratch/layout-app1.bin" --app1-addr "$app1_address" >/dev/null 2>&1; then
            [ "$bytes" -eq "$boot2_size" ] || fail "the packer takes a boot2 of $bytes bytes"
        else
            [ "$bytes" -ne "$boot2_size" ] || fail "the packer refuses a boot2 of $bytes bytes"
        fi
    done
    printf -v value '0x%08X' $((app1_address + sector_size))
    "$packer" pack --dry-run -o "$scratch/layout.bin" --boot2 "$scratch/layout-app1.bin" \
        --app1 "$scratch/layout-app1.bin" --app1-addr "$value" >/dev/null 2>&1 &&
        fail "the packer takes APP1 at $value"
}

# The VERIFY step's script: an image that is not what its inputs give fails
# with the packer's report, and is removed; a matching one stays, quietly.
verify_step_test() {
    local script="$prefix/lib/cmake/vantrel/vantrelVerifyImage.cmake" packer="$prefix/bin/vantrel_image"
    local inputs=(--boot2 "$scratch/raw/parts/boot2.bin" --app1 "$scratch/raw/parts/app1.bin" --app1-addr 0x11003000)
    "$packer" pack -o "$scratch/verified.bin" "${inputs[@]}" >/dev/null || fail "the pack for the VERIFY step"
    if cmake -P "$script" "$packer" verify "$scratch/verified.bin" "${inputs[@]}" >"$scratch/verify.log" 2>&1; then
        [ -s "$scratch/verify.log" ] && fail "the VERIFY step of a good image prints: $(cat "$scratch/verify.log")"
        [ -f "$scratch/verified.bin" ] || fail "the VERIFY step removed a good image"
    else
        fail "the VERIFY step refuses a good image:"
        cat "$scratch/verify.log" >&2
    fi
    # Another boot2: another image.
    head -c 6000 /dev/urandom >"$scratch/other-boot2.bin"
    inputs[1]="$scratch/other-boot2.bin"
    if cmake -P "$script" "$packer" verify "$scratch/verified.bin" "${inputs[@]}" >"$scratch/verify.log" 2>&1; then
        fail "the VERIFY step passes an image of other inputs"
    else
        expect_in "$scratch/verify.log" "does not hold what its inputs give" "the VERIFY step of a wrong image"
        expect_in "$scratch/verify.log" "Result: the image is not what the inputs give" "the VERIFY step shows the packer's report"
        [ ! -e "$scratch/verified.bin" ] || fail "the VERIFY step left the wrong image"
    fi
}

# shared_input_tests GENERATOR: a text third image made by a counted command
# and APP2 made by a custom target (its file named by VANTREL_IMAGE_FILE),
# each shared by a binary and a HEX image with VERIFY and ADD_TEST, built
# with -j2: each input made once; the images those of a direct pack; their
# paths as the property says; the tests pass and catch a damaged image; a
# changed input is made once more and both images packed again.
shared_input_tests() {
    local generator="$1" name="shared"
    rm -rf "$scratch/$name"
    new_project "$name" 'find_package(vantrel CONFIG REQUIRED)
enable_testing()
set(log ${CMAKE_CURRENT_BINARY_DIR}/runs.log)
set(table ${CMAKE_CURRENT_BINARY_DIR}/table.txt)
add_custom_command(OUTPUT ${table}
  COMMAND ${CMAKE_COMMAND} -DFROM=${CMAKE_CURRENT_SOURCE_DIR}/table.in -DTO=${table} -DLOG=${log} -DWHAT=table
          -P ${CMAKE_CURRENT_SOURCE_DIR}/make.cmake
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/table.in ${CMAKE_CURRENT_SOURCE_DIR}/make.cmake
  VERBATIM)
add_custom_command(OUTPUT app2.bin
  COMMAND ${CMAKE_COMMAND} -DFROM=${CMAKE_CURRENT_SOURCE_DIR}/parts/app2.bin
          -DTO=${CMAKE_CURRENT_BINARY_DIR}/app2.bin -DLOG=${log} -DWHAT=app2
          -P ${CMAKE_CURRENT_SOURCE_DIR}/make.cmake
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/parts/app2.bin ${CMAKE_CURRENT_SOURCE_DIR}/make.cmake
  VERBATIM)
add_custom_target(app2_bin DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/app2.bin)
set_target_properties(app2_bin PROPERTIES VANTREL_IMAGE_FILE app2.bin)
set(base_ihex BASE 0x11000000)
foreach(format bin ihex)
  vantrel_add_download_image(image_${format} BOOT2 parts/boot2.bin APP1 parts/app1.bin APP1_ADDRESS 0x11003000
    APP2 app2_bin APP2_ADDRESS 0x11010000 THIRD ${table} THIRD_ADDRESS 0x11020000 THIRD_FORMAT raw
    FORMAT ${format} ${base_${format}} VERIFY ADD_TEST ALL)
endforeach()
file(GENERATE OUTPUT paths.txt CONTENT
  "$<TARGET_PROPERTY:image_bin,VANTREL_IMAGE_FILE>\n$<TARGET_PROPERTY:image_ihex,VANTREL_IMAGE_FILE>\n")'
    cat >"$scratch/$name/make.cmake" <<'CMAKE'
file(APPEND "${LOG}" "${WHAT}\n")
if(WHAT STREQUAL "table")
  file(READ "${FROM}" content)
  file(WRITE "${TO}" "calibration table\n${content}")
else()
  configure_file("${FROM}" "${TO}" COPYONLY)
endif()
CMAKE
    cp -r "$scratch/raw/parts" "$scratch/$name/"
    head -c 9000 /dev/urandom >"$scratch/$name/parts/app2.bin"
    printf 'offset 12\ngain 3\n' >"$scratch/$name/table.in"
    local work="$scratch/$name/build" what="shared inputs ($generator)"
    if ! configure "$name" -G "$generator" -DCMAKE_PREFIX_PATH="$prefix" ||
        ! cmake --build "$work" -j 2 >>"$scratch/$name.log" 2>&1; then
        fail "$what:"
        cat "$scratch/$name.log" >&2
        return
    fi
    [ "$(sort "$work/runs.log" | tr '\n' ' ')" = "app2 table " ] ||
        fail "$what: the inputs were made $(wc -l <"$work/runs.log") times: $(tr '\n' ' ' <"$work/runs.log")"
    expect_in "$scratch/$name.log" "Packing the download image image_bin.bin and verifying it" "$what"
    printf '%s\n' "$work/image_bin.bin" "$work/image_ihex.hex" | cmp -s - "$work/paths.txt" ||
        fail "$what: VANTREL_IMAGE_FILE is $(tr '\n' ' ' <"$work/paths.txt")"
    local inputs=(--boot2 "$scratch/$name/parts/boot2.bin" --app1 "$scratch/$name/parts/app1.bin" --app1-addr 0x11003000
        --app2 "$scratch/$name/parts/app2.bin" --app2-addr 0x11010000
        --third "$work/table.txt" --third-addr 0x11020000 --third-format raw)
    { "$prefix/bin/vantrel_image" pack -o "$scratch/$name/direct.bin" "${inputs[@]}" >/dev/null &&
        "$prefix/bin/vantrel_image" pack -o "$scratch/$name/direct.hex" "${inputs[@]}" --base 0x11000000 >/dev/null; } ||
        fail "$what: the direct packs"
    cmp -s "$work/image_bin.bin" "$scratch/$name/direct.bin" || fail "$what: image_bin.bin differs from the direct pack"
    cmp -s "$work/image_ihex.hex" "$scratch/$name/direct.hex" || fail "$what: image_ihex.hex differs from the direct pack"
    # The tests verify the images the build made; a damaged one fails its test.
    if ! ctest --test-dir "$work" >"$scratch/$name-ctest.log" 2>&1; then
        fail "$what: the ADD_TEST tests fail:"
        cat "$scratch/$name-ctest.log" >&2
    fi
    expect_in "$scratch/$name-ctest.log" "100% tests passed, 0 tests failed out of 2" "$what: ctest"
    printf '\000' | dd of="$work/image_bin.bin" bs=1 seek=$((0x3000)) conv=notrunc status=none
    if ctest --test-dir "$work" >"$scratch/$name-ctest.log" 2>&1; then
        fail "$what: the tests pass with a damaged image_bin.bin"
    fi
    expect_in "$scratch/$name-ctest.log" "1 tests failed out of 2" "$what: ctest of a damaged image"
    expect_in "$scratch/$name-ctest.log" "image_bin.verify (Failed)" "$what: ctest of a damaged image"
    # A changed table: made once more, both images packed again.
    printf 'offset 13\ngain 3\n' >"$scratch/$name/table.in"
    if ! cmake --build "$work" -j 2 >"$scratch/$name.log" 2>&1; then
        fail "$what: the build after table.in changed:"
        cat "$scratch/$name.log" >&2
        return
    fi
    [ "$(sort "$work/runs.log" | tr '\n' ' ')" = "app2 table table " ] ||
        fail "$what: after table.in changed, the inputs were made: $(tr '\n' ' ' <"$work/runs.log")"
    expect_in "$scratch/$name.log" "Packing the download image image_bin.bin and verifying it" "$what: table.in changed"
    expect_in "$scratch/$name.log" "Packing the download image image_ihex.hex and verifying it" "$what: table.in changed"
    cmp -s "$work/image_bin.bin" "$scratch/$name/direct.bin" && fail "$what: table.in changed, and image_bin.bin did not"
}

# readme_block LANGUAGE: the lines of the ```LANGUAGE blocks of the README
# and the guide.
readme_block() {
    awk -v open="\`\`\`$1" '$0 == open { inside = 1; next } inside && /^```/ { inside = 0 } inside' \
        "$source/README.md" "$source/docs/guide.md"
}

# ---- The firmware project ------------------------------------------------------
# build_firmware LOGNAME: builds $work, output in $scratch/LOGNAME.log.
build_firmware() {
    cmake --build "$work" -j 2 >"$scratch/$1.log" 2>&1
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
        --app2-status "$status" --third "$work/calibration.bin" --third-addr 0x11020000 --third-format raw >/dev/null ||
        fail "$what: the direct pack failed"
    cmp -s "$work/flash.bin" "$scratch/direct.bin" || fail "$what: the image differs from a direct pack of the ELF files"
    "$prefix/bin/vantrel_image" pack -o "$scratch/direct.hex" --base 0x11000000 --boot2 "$work/boot2.elf" \
        --app1 "$work/app1.elf" --app2 "$work/app2.elf" --app2-status "$status" \
        --third "$work/calibration.bin" --third-addr 0x11020000 --third-format raw >/dev/null ||
        fail "$what: the direct pack of the HEX image failed"
    cmp -s "$work/flash_hex.hex" "$scratch/direct.hex" || fail "$what: flash_hex.hex differs from a direct pack"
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
        --app2-status "$status" --third "$work/calibration.bin" --third-addr 0x11020000 --third-format raw \
        --json >"$scratch/direct.json"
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


firmware_tests() {
    local toolchain
    case "$linker" in
    lld)
        need "the firmware project" clang ld.lld llvm-objcopy
        toolchain=cortex-m3-clang.cmake
        ;;
    gnu-ld)
        need "the firmware project with GNU ld" arm-none-eabi-gcc arm-none-eabi-ld llvm-objcopy
        toolchain=cortex-m3-gcc.cmake
        ;;
    *)
        echo "package_test.sh: unknown linker '$linker' (lld or gnu-ld)" >&2
        exit 2
        ;;
    esac
    case "$generator" in
    Ninja) need "the firmware project with Ninja" ninja ;;
    "Unix Makefiles") need "the firmware project with Make" make ;;
    esac
    project="$scratch/firmware" work="$scratch/firmware-build"
    cp -r "$here/firmware" "$project"
    # The calibration table's objcopy, counted: the two images share it.
    mkdir -p "$scratch/tools"
    printf '#!/bin/sh\necho run >>"%s"\nexec llvm-objcopy "$@"\n' "$scratch/objcopy.runs" >"$scratch/tools/objcopy"
    chmod +x "$scratch/tools/objcopy"
    # Ninja finds the package from CMAKE_PREFIX_PATH, Make from PATH.
    local find=(-DCMAKE_PREFIX_PATH="$prefix")
    if [ "$installed" -eq 1 ]; then
        find=()
    elif [ "$generator" != Ninja ]; then
        find=()
        export PATH="$prefix/bin:$PATH"
    fi
    # A bare-metal platform: the package imports no shared library there, and
    # says nothing that -Werror=dev would stop.
    if ! cmake -S "$project" -B "$work" -G "$generator" -Werror=dev -DCMAKE_TOOLCHAIN_FILE="$project/$toolchain" \
        -DCMAKE_OBJCOPY="$scratch/tools/objcopy" "${find[@]}" >"$scratch/configure.log" 2>&1; then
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
    [ "$(wc -l <"$scratch/objcopy.runs")" -eq 1 ] ||
        fail "the calibration table was made $(wc -l <"$scratch/objcopy.runs") times for two images"
    expect_in "$scratch/first.log" "Packing the download image flash.bin and verifying it" "VERIFY"
    expect_in "$scratch/first.log" "Packing the download image flash_hex.hex and verifying it" "VERIFY"
    expect_nothing_to_do "after the first build"
    # ADD_TEST: a test for each image, which passes on what the build made.
    if ! ctest --test-dir "$work" >"$scratch/ctest.log" 2>&1; then
        fail "the firmware project's tests:"
        cat "$scratch/ctest.log" >&2
    fi
    expect_in "$scratch/ctest.log" "100% tests passed, 0 tests failed out of 2" "the firmware project's tests"
    layout_in_the_link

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

    # An address no program could be packed at stops the configure that the
    # build runs, every time, naming the keyword and the call's line.
    edit CMakeLists.txt 's/APP1_ADDRESS 0x11003000/APP1_ADDRESS 0x11004000/'
    local line
    line="$(grep -n "^vantrel_add_download_image(flash$" "$project/CMakeLists.txt" | cut -d: -f1)"
    for again in "" ", built again"; do
        if build_firmware refused; then
            fail "APP1_ADDRESS 0x11004000$again: the build succeeded"
        else
            expect_in "$scratch/refused.log" "CMakeLists.txt:$line: vantrel_add_download_image(flash): APP1_ADDRESS: APP1 load address 0x11004000 is an XIP address other than 0x11003000" "APP1_ADDRESS 0x11004000$again"
        fi
    done
    edit CMakeLists.txt 's/APP1_ADDRESS 0x11004000/APP1_ADDRESS 0x11003000/'
    # One that only the linked program contradicts fails the build, every
    # time, and leaves no image.
    edit CMakeLists.txt 's/APP2_ADDRESS 0x11010000/APP2_ADDRESS 0x11011000/'
    expect_refused "APP2_ADDRESS 0x11011000" "linked to run from 0x11010000 but --app2-addr is 0x11011000"
    edit CMakeLists.txt 's/APP2_ADDRESS 0x11011000/APP2_ADDRESS 0x11010000/'
    build_firmware fixed || fail "the build after the address was put right"
    expect_image "after the address was put right" 5

    if [ "$generator" = "Unix Makefiles" ]; then
        makefile_example
    fi
    layout_project "$toolchain" "${find[@]}"
    if [ "$linker" = gnu-ld ] && [ "$generator" = Ninja ]; then
        meson_project
    fi
}

# The guide's Meson recipe (meson/, over firmware/'s sources and layout/'s
# scripts) with Debian's meson and ninja: the image is a direct pack of its
# programs at the layout's addresses, its test passes, a second build does
# nothing, a changed status packs again, an APP1 grown into APP2 fails its
# link naming the region.
meson_project() {
    if ! command -v meson >/dev/null; then
        fail "the Meson recipe: meson is not installed (apt-get install meson)"
        return
    fi
    local mproject="$scratch/meson" mbuild="$scratch/meson/build" packer="$prefix/bin/vantrel_image"
    mkdir -p "$mproject"
    cp "$here"/firmware/*.c "$here/firmware/program.ld" "$here"/layout/*.ld "$here/layout/table_reader.c" \
        "$here"/meson/* "$mproject/"
    if ! (cd "$mproject" && PATH="$prefix/bin:$PATH" meson setup build --cross-file arm-none-eabi.ini) \
        >"$scratch/meson-setup.log" 2>&1 ||
        ! PATH="$prefix/bin:$PATH" meson compile -C "$mbuild" >"$scratch/meson.log" 2>&1; then
        fail "the Meson recipe does not build:"
        cat "$scratch/meson-setup.log" "$scratch/meson.log" >&2
        return
    fi
    local direct=("$packer" pack -o "$scratch/meson-direct.bin" --boot2 "$mbuild/boot2.elf" --app1 "$mbuild/app1.elf"
        --app2 "$mbuild/app2.elf" --app2-addr 0x11010000 --third "$mbuild/calibration.bin" --third-addr 0x11020000
        --third-format raw --flash-size 4M)
    "${direct[@]}" --app2-status 2 >/dev/null || fail "the Meson recipe: the direct pack failed"
    cmp -s "$mbuild/flash.bin" "$scratch/meson-direct.bin" || fail "the Meson recipe's image differs from a direct pack"
    PATH="$prefix/bin:$PATH" meson test -C "$mbuild" >"$scratch/meson-test.log" 2>&1 ||
        { fail "the Meson recipe's test:"; cat "$scratch/meson-test.log" >&2; }
    [ "$(ninja -C "$mbuild" -n | grep -v "^ninja: Entering directory")" = "ninja: no work to do." ] ||
        fail "the Meson recipe: a second build finds work"

    sed -i "s/'--app2-status', '2'/'--app2-status', '0'/" "$mproject/meson.build"
    PATH="$prefix/bin:$PATH" meson compile -C "$mbuild" >"$scratch/meson-status.log" 2>&1 ||
        fail "the Meson recipe after --app2-status changed"
    "${direct[@]}" --app2-status 0 >/dev/null || fail "the Meson recipe: the direct pack with --app2-status 0 failed"
    cmp -s "$mbuild/flash.bin" "$scratch/meson-direct.bin" ||
        fail "the Meson recipe: the image is not packed again with --app2-status 0"

    printf '__attribute__((used)) const unsigned char padding[53248] = {1};\n' >>"$mproject/app1.c"
    if PATH="$prefix/bin:$PATH" meson compile -C "$mbuild" >"$scratch/meson-grown.log" 2>&1; then
        fail "the Meson recipe linked an APP1 grown into APP2's region"
    else
        expect_in "$scratch/meson-grown.log" "region \`VANTREL_APP1' overflowed by" "the Meson recipe, APP1 grown"
    fi
}

# The project whose flash is described once (layout/, over firmware/'s
# sources): its programs linked in the layout's regions, the image packed at
# the layout's addresses; an APP1 grown into APP2 fails its link naming the
# region; a moved third image moves its link, the C code's address and the
# image; a layout whose parts overlap stops the configure at the call's line,
# in the call's keywords.
layout_project() {
    local toolchain="$1"
    shift
    local lproject="$scratch/flash-layout" lwork="$scratch/flash-layout-build" packer="$prefix/bin/vantrel_image"
    cp -r "$here/layout" "$lproject"
    rm -rf "$scratch/firmware" && cp -r "$here/firmware" "$scratch/firmware"
    if ! cmake -S "$lproject" -B "$lwork" -G "$generator" -Werror=dev -DCMAKE_TOOLCHAIN_FILE="$scratch/firmware/$toolchain" \
        -DCMAKE_OBJCOPY="$(command -v llvm-objcopy)" "$@" >"$scratch/layout-configure.log" 2>&1 ||
        ! cmake --build "$lwork" -j 2 >"$scratch/layout.log" 2>&1; then
        fail "the layout project does not build:"
        cat "$scratch/layout-configure.log" "$scratch/layout.log" >&2
        return
    fi
    expect_layout_image "the layout project" 0x11020000
    grep -qx "#define VANTREL_THIRD_ADDRESS 0x11020000  .*" "$lwork/vantrel_layout/flash/flash.h" ||
        fail "flash.h does not define VANTREL_THIRD_ADDRESS 0x11020000"
    local name value symbol
    for name_value in VANTREL_APP2_ADDRESS=0x11010000 VANTREL_APP2_SIZE=0x10000 VANTREL_APP1_SIZE=0xd000 \
        VANTREL_THIRD_SIZE=0x1000 VANTREL_FLASH_SIZE=0x400000; do
        name="${name_value%=*}" value="${name_value#*=}"
        symbol="$(llvm-nm "$lwork/app2.elf" | sed -n "s/^\([0-9a-f]*\) [aA] $name\$/\1/p")"
        [ -n "$symbol" ] && [ $((16#$symbol)) -eq $((value)) ] || fail "app2.elf has $name '$symbol', not $value"
    done
    # Configured again with nothing changed: nothing is linked again.
    cmake "$lwork" >/dev/null 2>&1 || fail "the layout project does not configure again"
    cmake --build "$lwork" -j 2 >"$scratch/layout-again.log" 2>&1 || fail "the layout project's second build"
    if grep -E "Linking|Packing|Building" "$scratch/layout-again.log" >&2; then
        fail "the layout project configured again ran the commands above"
    fi

    # APP1 grown past 0x11010000, where APP2's region starts.
    cp "$scratch/firmware/app1.c" "$scratch/app1.c.saved"
    printf '__attribute__((used)) const unsigned char padding[53248] = {1};\n' >>"$scratch/firmware/app1.c"
    if cmake --build "$lwork" -j 2 >"$scratch/layout-grown.log" 2>&1; then
        fail "an APP1 grown into APP2's region was linked"
    else
        expect_in "$scratch/layout-grown.log" "VANTREL_APP1" "an APP1 grown into APP2's region"
        expect_in "$scratch/layout-grown.log" "overflowed by" "an APP1 grown into APP2's region"
    fi
    cp "$scratch/app1.c.saved" "$scratch/firmware/app1.c"

    # The third image moved: its link, APP2's code that reads it and the image follow.
    sed -i 's/THIRD_ADDRESS 0x11020000/THIRD_ADDRESS 0x11030000/' "$lproject/CMakeLists.txt"
    if ! cmake --build "$lwork" -j 2 >"$scratch/layout-moved.log" 2>&1; then
        fail "the layout project with the third image moved:"
        cat "$scratch/layout-moved.log" >&2
    else
        expect_layout_image "the third image moved" 0x11030000
        # The table's address, little-endian, among APP2's bytes.
        llvm-objcopy -O binary "$lwork/app2.elf" "$scratch/layout-app2.bin"
        od -An -tx1 -v "$scratch/layout-app2.bin" | tr -d ' \n' >"$scratch/layout-app2.hex"
        grep -q 00000311 "$scratch/layout-app2.hex" && ! grep -q 00000211 "$scratch/layout-app2.hex" ||
            fail "app2.elf does not read the table at 0x11030000"
    fi

    if [ "$generator" = Ninja ]; then
        multi_config_layout "$toolchain" "$@"
    fi

    # Parts that overlap: refused when the project is configured.
    sed -i 's/THIRD_ADDRESS 0x11030000/THIRD_ADDRESS 0x11010000/' "$lproject/CMakeLists.txt"
    local line
    line="$(grep -n "^vantrel_flash_layout(flash" "$lproject/CMakeLists.txt" | cut -d: -f1)"
    if cmake "$lwork" >"$scratch/layout-refused.log" 2>&1; then
        fail "a layout whose third image starts where APP2 does was configured"
    else
        expect_in "$scratch/layout-refused.log" \
            "CMakeLists.txt:$line: vantrel_flash_layout(flash): THIRD_ADDRESS 0x11010000 is not after APP2_ADDRESS 0x11010000" \
            "a layout whose parts overlap"
    fi
}
# The layout project under Ninja Multi-Config: each configuration packs its
# own programs into its own folder's image, and the other's stays as it was.
multi_config_layout() {
    local toolchain="$1"
    shift
    local mwork="$scratch/flash-layout-multi" config
    if ! cmake -S "$lproject" -B "$mwork" -G "Ninja Multi-Config" -Werror=dev \
        -DCMAKE_TOOLCHAIN_FILE="$scratch/firmware/$toolchain" -DCMAKE_OBJCOPY="$(command -v llvm-objcopy)" "$@" \
        >"$scratch/multi-configure.log" 2>&1; then
        fail "the layout project does not configure with Ninja Multi-Config:"
        cat "$scratch/multi-configure.log" >&2
        return
    fi
    for config in Debug Release; do
        cmake --build "$mwork" --config "$config" >"$scratch/multi-$config.log" 2>&1 ||
            { fail "Ninja Multi-Config, $config:"; cat "$scratch/multi-$config.log" >&2; continue; }
        "$packer" pack -o "$scratch/multi-direct.bin" --boot2 "$mwork/$config/boot2.elf" --app1 "$mwork/$config/app1.elf" \
            --app2 "$mwork/$config/app2.elf" --app2-addr 0x11010000 --app2-status 2 --third "$mwork/calibration.bin" \
            --third-addr 0x11030000 --third-format raw --flash-size 4M >/dev/null || fail "$config: the direct pack failed"
        cmp -s "$mwork/$config/flash_image.bin" "$scratch/multi-direct.bin" ||
            fail "Ninja Multi-Config: $config/flash_image.bin is not a pack of the $config programs"
    done
    [ ! -e "$mwork/flash_image.bin" ] || fail "Ninja Multi-Config wrote one flash_image.bin for every configuration"
    cmp -s "$mwork/Debug/flash_image.bin" "$mwork/Release/flash_image.bin" &&
        fail "Ninja Multi-Config: the Debug and Release images are the same"
}

# expect_layout_image WHAT THIRD_ADDRESS: the layout project's image is a
# direct pack of its programs at the layout's addresses.
expect_layout_image() {
    "$packer" pack -o "$scratch/layout-direct.bin" --boot2 "$lwork/boot2.elf" --app1 "$lwork/app1.elf" \
        --app2 "$lwork/app2.elf" --app2-addr 0x11010000 --app2-status 2 --third "$lwork/calibration.bin" \
        --third-addr "$2" --third-format raw --flash-size 4M >/dev/null || fail "$1: the direct pack failed"
    cmp -s "$lwork/flash_image.bin" "$scratch/layout-direct.bin" ||
        fail "$1: the image differs from a direct pack at the layout's addresses"
}

# The linker-script include in the firmware's links: the package's variables
# are the symbols the links define; a boot2 over 8 KiB and an APP1 moved to
# 0x11004000 fail at link time, with the linker's message, and build again
# once put right.
layout_in_the_link() {
    local variables name value symbol
    sed -n 's/^set(\(VANTREL_[A-Z0-9_]*\) \([0-9A-Fa-fx]*\)).*/\1 \2/p' "$prefix/lib/cmake/vantrel/vantrelLayout.cmake" >"$scratch/variables"
    [ "$(wc -l <"$scratch/variables")" -ge 9 ] || fail "vantrelLayout.cmake: $(cat "$scratch/variables")"
    while read -r name value; do
        symbol="$(llvm-nm "$work/boot2.elf" | sed -n "s/^\([0-9a-f]*\) [aA] $name\$/\1/p")"
        if [ -z "$symbol" ] || [ $((16#$symbol)) -ne $((value)) ]; then
            fail "the link defines $name as '$symbol', the package's variable is $value"
        fi
    done <"$scratch/variables"
    llvm-nm "$work/app1.elf" | grep " VANTREL_BOOT_MESSAGE_ADDRESS$" >/dev/null || fail "app1.elf has no VANTREL_BOOT_MESSAGE_ADDRESS"

    cp "$project/boot2.c" "$scratch/boot2.c.saved"
    printf '__attribute__((used)) const unsigned char padding[8192] = {1};\n' >>"$project/boot2.c"
    if build_firmware overflow; then
        fail "a boot2 of more than 8 KiB was linked"
    else
        expect_in "$scratch/overflow.log" "VANTREL_BOOT2" "a boot2 of more than 8 KiB"
        expect_in "$scratch/overflow.log" "overflowed by" "a boot2 of more than 8 KiB"
    fi
    cp "$scratch/boot2.c.saved" "$project/boot2.c"

    cp "$project/app1.ld" "$scratch/app1.ld.saved"
    edit app1.ld 's/^REGION_ALIAS("FLASH", VANTREL_APP1)$/MEMORY { FLASH (rx) : ORIGIN = 0x11004000, LENGTH = 52K }/'
    grep -q 0x11004000 "$project/app1.ld" || fail "app1.ld was not moved to 0x11004000"
    if build_firmware moved; then
        fail "an APP1 at 0x11004000 was linked"
    else
        expect_in "$scratch/moved.log" "APP1 must start at the origin of VANTREL_APP1" "an APP1 at 0x11004000"
    fi
    cp "$scratch/app1.ld.saved" "$project/app1.ld"
    build_firmware restored || { fail "the build with boot2.c and app1.ld put back:"; cat "$scratch/restored.log" >&2; }
    expect_image "with boot2.c and app1.ld put back" 2
}

# The README's Makefile rule, run on the programs the firmware build linked:
# the same image; up to date when nothing changed; packed again when a
# program changes.
makefile_example() {
    local dir="$scratch/makefile"
    mkdir -p "$dir"
    readme_block make >"$dir/Makefile"
    [ -s "$dir/Makefile" ] || { fail "the guide has no make example"; return; }
    cp "$work/boot2.elf" "$work/app1.elf" "$work/app2.elf" "$work/calibration.bin" "$dir/"
    # Without the packer on PATH the rule stops before anything is made.
    local make_program
    make_program="$(command -v make)"
    mkdir -p "$scratch/empty"
    if PATH="$scratch/empty" "$make_program" -C "$dir" >"$scratch/make.log" 2>&1; then
        fail "the README's Makefile ran without vantrel_image on PATH"
    else
        expect_in "$scratch/make.log" "*** vantrel_image is not on PATH" "the README's Makefile without the packer"
    fi
    [ ! -e "$dir/flash.bin" ] || fail "the README's Makefile made flash.bin without the packer"
    # The example's status for APP2 is the project's before this test changed it.
    if ! make -C "$dir" >"$scratch/make.log" 2>&1; then
        fail "the README's Makefile:"
        cat "$scratch/make.log" >&2
        return
    fi
    edit CMakeLists.txt 's/APP2_STATUS 5/APP2_STATUS 2/'
    build_firmware original || fail "the build with APP2_STATUS 2"
    cmp -s "$dir/flash.bin" "$work/flash.bin" || fail "the README's Makefile packs another image than the CMake build"
    cmp -s "$dir/flash.hex" "$work/flash_hex.hex" || fail "the README's Makefile packs another HEX image than the CMake build"
    grep -q "^Result:" "$scratch/make.log" && fail "the README's Makefile: its verify is not quiet"
    grep -qx "#define VANTREL_THIRD_ADDRESS 0x11020000  .*" "$dir/flash.h" ||
        fail "the README's Makefile: flash.h has no VANTREL_THIRD_ADDRESS 0x11020000"
    make -s -C "$dir" -q || fail "the README's Makefile: make -q finds flash.bin out of date"
    touch "$dir/app1.elf"
    make -s -C "$dir" -q && fail "the README's Makefile: make -q finds flash.bin up to date after app1.elf changed"
    make -C "$dir" >"$scratch/make.log" 2>&1 || fail "the README's Makefile after app1.elf changed"
    cmp -s "$dir/flash.bin" "$work/flash.bin" || fail "the README's Makefile packs another image after app1.elf changed"

    # A changed option packs again, with it; the layout moved moves the
    # link's include and the images.
    local direct=("$prefix/bin/vantrel_image" pack -o "$scratch/make-direct.bin" --boot2 "$dir/boot2.elf"
        --app1 "$dir/app1.elf" --app2 "$dir/app2.elf" --app2-addr 0x11010000 --third "$dir/calibration.bin"
        --third-format raw)
    sed -i 's/--app2-status 2/--app2-status 0/' "$dir/Makefile"
    make -s -C "$dir" -q && fail "the README's Makefile: make -q finds flash.bin up to date after --app2-status changed"
    make -C "$dir" >"$scratch/make.log" 2>&1 || fail "the README's Makefile after --app2-status changed"
    "${direct[@]}" --app2-status 0 --third-addr 0x11020000 >/dev/null || fail "the direct pack with --app2-status 0"
    cmp -s "$dir/flash.bin" "$scratch/make-direct.bin" ||
        fail "the README's Makefile: flash.bin is not packed again with --app2-status 0"
    sed -i 's/--third-addr 0x11020000/--third-addr 0x11030000/' "$dir/Makefile"
    make -C "$dir" >"$scratch/make.log" 2>&1 || fail "the README's Makefile after --third-addr changed"
    "${direct[@]}" --app2-status 0 --third-addr 0x11030000 >/dev/null || fail "the direct pack with --third-addr 0x11030000"
    cmp -s "$dir/flash.bin" "$scratch/make-direct.bin" ||
        fail "the README's Makefile: flash.bin is not packed again with --third-addr 0x11030000"
    grep -qx "#define VANTREL_THIRD_ADDRESS 0x11030000  .*" "$dir/flash.h" ||
        fail "the README's Makefile: flash.h does not follow --third-addr"
    make -s -C "$dir" -q || fail "the README's Makefile: make -q finds work after the options' change was made"
}

# ---- The library ---------------------------------------------------------------
# The guide's C example, built against the package's vantrel::vantrel with
# each generator and against vantrel::vantrel_static, run where boot2.bin and
# app1.bin lie: the image and the map are vantrel_image pack's. The shared
# library has its soname and exports the API alone.
library_tests() {
    local image="$prefix/bin/vantrel_image" library dir kind
    library="$(find "$prefix/lib" -name 'libvantrel.so.*' -type f | head -n 1)"
    [ -n "$library" ] || { fail "no libvantrel.so.* under $prefix/lib"; return; }
    [ -f "$prefix/include/vantrel/vantrel.h" ] || fail "no include/vantrel/vantrel.h in the install"
    objdump -p "$library" | grep -E "SONAME +libvantrel\.so\.$major\$" >/dev/null || fail "$library has no soname libvantrel.so.$major"
    nm -D --defined-only "$library" | awk '$2 ~ /^[TDBRV]$/ { print $3 }' | grep -v '^vantrel_' >"$scratch/exported" &&
        { fail "libvantrel exports more than its API:"; head "$scratch/exported" >&2; }
    nm -D --defined-only "$library" | grep ' T vantrel_run$' >/dev/null || fail "libvantrel does not export vantrel_run"

    mkdir -p "$scratch/inputs"
    head -c 3000 /dev/urandom >"$scratch/inputs/boot2.bin"
    head -c 20001 /dev/urandom >"$scratch/inputs/app1.bin"
    (cd "$scratch/inputs" && "$image" pack -o flash.bin --boot2 boot2.bin --app1 app1.bin \
        --app1-addr 0x11003000 >expected.map && mv flash.bin expected.bin) ||
        fail "vantrel_image pack of the example's inputs"
    # The guide's CMake lines: the indented block of its "### C" section.
    awk '/^### C$/ { inside = 1; next } inside && /^```c$/ { exit } inside && /^    [^ ]/ { print substr($0, 5) }' \
        "$source/docs/guide.md" >"$scratch/guide.cmake"
    grep -q 'vantrel::vantrel' "$scratch/guide.cmake" || { fail "the guide's C section has no CMake lines"; return; }
    for kind in shared static; do
        dir="$scratch/c_$kind"
        mkdir -p "$dir"
        awk '/^```c$/ { inside = 1; next } inside && /^```$/ { exit } inside { print }' \
            "$source/docs/guide.md" >"$dir/station.c"
        [ -s "$dir/station.c" ] || { fail "no \`\`\`c example in docs/guide.md"; return; }
        # A C project alone: the static target names the C++ library it needs.
        printf 'cmake_minimum_required(VERSION 3.16)\nproject(station C)\n' >"$dir/CMakeLists.txt"
        if [ "$kind" = shared ]; then
            cat "$scratch/guide.cmake" >>"$dir/CMakeLists.txt"
        else
            sed 's/vantrel::vantrel$/vantrel::vantrel_static/; s/vantrel::vantrel)/vantrel::vantrel_static)/' \
                "$scratch/guide.cmake" >>"$dir/CMakeLists.txt"
        fi
        if ! cmake -S "$dir" -B "$dir/build" -G "$generator" -DCMAKE_PREFIX_PATH="$prefix" \
            -DCMAKE_C_FLAGS="-Wall -Wextra -Werror" >"$scratch/c_$kind.log" 2>&1 ||
            ! cmake --build "$dir/build" >>"$scratch/c_$kind.log" 2>&1; then
            fail "the guide's C example against vantrel::vantrel ($kind):"
            cat "$scratch/c_$kind.log" >&2
            continue
        fi
        rm -f "$scratch/inputs/flash.bin"
        (cd "$scratch/inputs" && "$dir/build/station" >"$kind.map") || fail "the C example ($kind) ended with $?"
        cmp -s "$scratch/inputs/flash.bin" "$scratch/inputs/expected.bin" ||
            fail "the C example ($kind) packs another image than vantrel_image pack"
        cmp -s "$scratch/inputs/$kind.map" "$scratch/inputs/expected.map" ||
            fail "the C example ($kind) prints another map than vantrel_image pack"
        [ "$kind" = static ] && ldd "$dir/build/station" | grep libvantrel >/dev/null && fail "the static example loads libvantrel"
    done
}

case "$mode" in
package)
    [ "$installed" -eq 0 ] || { echo "package_test.sh: package tests move their own install" >&2; exit 2; }
    need "the package test" ninja make
    package_tests
    ;;
firmware) firmware_tests ;;
library)
    [ "$installed" -eq 0 ] || { echo "package_test.sh: library tests move their own install" >&2; exit 2; }
    need "the library test" cc c++ nm objdump
    library_tests
    ;;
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
