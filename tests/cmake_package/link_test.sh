#!/usr/bin/env bash
# libvantrel linked beside a program's own names, with the compilers, nm,
# pkg-config and CMake as the judges. The programs are link/clash.c and
# link/clash_cpp.cpp: each defines crc32table, shown() and more of what the
# library's internals are called, packs boot2 and APP1 through the C API and
# writes the image, which must be vantrel_image pack's.
#
#   link_test.sh exports ARCHIVE LOCALIZED
#       libvantrel.a defines nothing but vantrel_* (LOCALIZED: whether the
#       build made it one object with the rest local; skipped when not).
#   link_test.sh glibc SHARED MOST
#       libvantrel.so.1 needs no glibc after MOST (the version its build
#       promises: the Python wheel is tagged with it), and takes no
#       arc4random from the C library (skipped without MOST).
#   link_test.sh build ARCHIVE SHARED INCLUDE_DIR VANTREL_IMAGE CXX VERSION
#       both programs linked with the static archive (and the C++ library,
#       libm and threads) and with the shared library, from the build tree.
#   link_test.sh installed BUILD_DIR VERSION GENERATOR SOURCE_DIR
#       against a scratch install, moved: the C program through
#       `pkg-config --cflags --libs vantrel`, and `--static` linked -static;
#       the guide's pkg-config lines build its C example, which packs as
#       vantrel_image pack does;
#       through find_package(vantrel) in a C-only project (project(x C)),
#       with vantrel::vantrel and vantrel::vantrel_static; the C++ program
#       with vantrel::vantrel_static.
# Exit status 77: skipped, with the reason.
set -uo pipefail
export LC_ALL=C

here="$(cd "$(dirname "$0")" && pwd)"
mode="${1:-}"
shift || true
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/test_helpers.sh"

# The inputs, and the image vantrel_image packs of them.
make_inputs() {
    local image="$1"
    mkdir -p "$scratch/inputs"
    head -c 3000 /dev/urandom >"$scratch/inputs/boot2.bin"
    head -c 20001 /dev/urandom >"$scratch/inputs/app1.bin"
    "$image" pack -o "$scratch/inputs/expected.bin" --boot2 "$scratch/inputs/boot2.bin" \
        --app1 "$scratch/inputs/app1.bin" --app1-addr 0x11003000 >/dev/null ||
        { echo "FAIL: vantrel_image pack of the inputs" >&2; exit 1; }
}

# expect_packs WHAT PROGRAM LINKAGE: PROGRAM runs, prints the library's
# version, writes vantrel_image's image; LINKAGE is static (it loads no
# libvantrel) or shared (it does).
expect_packs() {
    local what="$1" program="$2" linkage="$3" output="$scratch/inputs/$(basename "$2").bin"
    rm -f "$output"
    if ! "$program" "$scratch/inputs/boot2.bin" "$scratch/inputs/app1.bin" "$output" >"$scratch/run.log" 2>&1; then
        fail "$what ended with $?:"
        sed 's/^/    /' "$scratch/run.log" >&2
        return
    fi
    grep -qx "vantrel $version" "$scratch/run.log" || fail "$what prints no 'vantrel $version': $(cat "$scratch/run.log")"
    cmp -s "$output" "$scratch/inputs/expected.bin" || fail "$what packs another image than vantrel_image pack"
    # ldd's whole answer first: grep -q stopping early would end ldd by
    # SIGPIPE, which pipefail counts as a failed pipeline.
    local libraries
    libraries="$(ldd "$program" 2>/dev/null)"
    if [ "$linkage" = static ]; then
        grep -q libvantrel <<<"$libraries" && fail "$what, linked statically, loads libvantrel"
    else
        grep -q 'libvantrel\.so\.' <<<"$libraries" || fail "$what, linked with the shared library, loads no libvantrel"
    fi
}

# compile WHAT LOG COMMAND...: runs a compiler's command, failing with its
# output.
compile() {
    local what="$1" log="$scratch/$2.log"
    shift 2
    if ! "$@" >"$log" 2>&1; then
        fail "$what does not build:"
        echo "    $*" >&2
        sed 's/^/    /' "$log" >&2
        return 1
    fi
}

c_flags=(-std=c99 -Wall -Wextra -Werror)
cxx_flags=(-std=c++17 -Wall -Wextra -Werror)

exports_test() {
    local archive="$1" localized="$2"
    if [ "$localized" != TRUE ] && [ "$localized" != ON ] && [ "$localized" != 1 ]; then
        echo "SKIP: this toolchain has no ELF objcopy: libvantrel.a keeps its members' symbols"
        exit 77
    fi
    need "the exports check" nm
    nm --version 2>/dev/null | grep 'GNU' >/dev/null || { echo "SKIP: the exports check reads GNU nm's output"; exit 77; }
    nm -g --defined-only "$archive" >"$scratch/defined" || { fail "nm $archive"; return; }
    # Lines "ADDRESS TYPE NAME"; the members' names and blank lines aside.
    awk 'NF == 3 { print $3 }' "$scratch/defined" >"$scratch/names"
    grep -v '^vantrel_' "$scratch/names" >"$scratch/leaked" &&
        { fail "libvantrel.a defines more than vantrel_*:"; head -n 20 "$scratch/leaked" >&2; }
    grep -qx vantrel_run "$scratch/names" || fail "libvantrel.a does not define vantrel_run"
    grep -qx vantrel_version "$scratch/names" || fail "libvantrel.a does not define vantrel_version"
    [ "$(ar t "$archive" | wc -l)" -eq 1 ] || fail "libvantrel.a holds $(ar t "$archive" | wc -l) members, not one"
}

glibc_test() {
    local shared="$1" most="$2" needed highest
    need "the glibc check" objdump
    [ -n "$most" ] || { echo "SKIP: this build's libvantrel.so links the C++ library shared: its glibc is the system's"; exit 77; }
    needed="$(objdump -T "$shared" | grep -o 'GLIBC_[0-9][0-9.]*' | sed 's/^GLIBC_//' | sort -u -V)"
    [ -n "$needed" ] || { echo "SKIP: $shared names no GLIBC_ symbol version (not a glibc build)"; exit 77; }
    highest="$(tail -n 1 <<<"$needed")"
    echo "libvantrel.so.1 needs GLIBC_$highest"
    [ "$(printf '%s\n%s\n' "$highest" "$most" | sort -V | tail -n 1)" = "$most" ] ||
        { fail "libvantrel.so.1 needs glibc $highest, more than $most:"; objdump -T "$shared" | grep -F "GLIBC_$highest" >&2; }
    objdump -T "$shared" | grep -w arc4random >/dev/null && fail "libvantrel.so.1 takes arc4random from the C library"
}

build_test() {
    local archive="$1" shared="$2" include="$3" image="$4" cxx="$5" dir="$scratch/programs"
    need "the link test" cc nm
    make_inputs "$image"
    mkdir -p "$dir"
    compile "clash.c with libvantrel.a" c_static \
        cc "${c_flags[@]}" -I"$include" "$here/link/clash.c" "$archive" -lstdc++ -lm -pthread -o "$dir/c_static" &&
        expect_packs "clash.c with libvantrel.a" "$dir/c_static" static
    compile "clash.c with libvantrel.so" c_shared \
        cc "${c_flags[@]}" -I"$include" "$here/link/clash.c" "$shared" -Wl,-rpath,"$(dirname "$shared")" \
        -o "$dir/c_shared" &&
        expect_packs "clash.c with libvantrel.so" "$dir/c_shared" shared
    compile "clash_cpp.cpp with libvantrel.a" cpp_static \
        "$cxx" "${cxx_flags[@]}" -I"$include" "$here/link/clash_cpp.cpp" "$archive" -pthread -o "$dir/cpp_static" &&
        expect_packs "clash_cpp.cpp with libvantrel.a" "$dir/cpp_static" static
    compile "clash_cpp.cpp with libvantrel.so" cpp_shared \
        "$cxx" "${cxx_flags[@]}" -I"$include" "$here/link/clash_cpp.cpp" "$shared" -Wl,-rpath,"$(dirname "$shared")" \
        -pthread -o "$dir/cpp_shared" &&
        expect_packs "clash_cpp.cpp with libvantrel.so" "$dir/cpp_shared" shared
}

# cmake_project NAME LANGUAGES SOURCE TARGET: a project of its own
# languages alone that finds the moved install and links SOURCE with
# TARGET, nothing else named.
cmake_project() {
    local name="$1" languages="$2" source="$3" target="$4" dir="$scratch/$1"
    mkdir -p "$dir"
    cp "$here/link/$source" "$dir/"
    cat >"$dir/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.16)
project($name LANGUAGES $languages)
find_package(vantrel CONFIG REQUIRED)
add_executable(clash $source)
target_link_libraries(clash PRIVATE $target)
EOF
    if ! cmake -S "$dir" -B "$dir/build" -G "$generator" -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_C_FLAGS="${c_flags[*]}" -DCMAKE_CXX_FLAGS="${cxx_flags[*]}" >"$scratch/$name.log" 2>&1 ||
        ! cmake --build "$dir/build" >>"$scratch/$name.log" 2>&1; then
        fail "$source in a project($languages) linking $target:"
        sed 's/^/    /' "$scratch/$name.log" >&2
        return
    fi
    local linkage=shared
    [ "$target" = vantrel::vantrel_static ] && linkage=static
    expect_packs "$source in a project($languages) linking $target" "$dir/build/clash" "$linkage"
}

# guide_pkg_config SOURCE_DIR: the guide's pkg-config lines (the indented
# `cc` lines of its "### C" section), run where its C example lies with the
# moved install on PKG_CONFIG_PATH: each program packs flash.bin and prints
# the map as vantrel_image pack does; the -static one loads no libvantrel.
guide_pkg_config() {
    local guide="$1/docs/guide.md" dir="$scratch/guide" line program
    mkdir -p "$dir"
    awk '/^### / { inside = ($0 == "### C") } inside && /^    cc / { print substr($0, 5) }' "$guide" >"$scratch/guide.sh"
    awk '/^### C$/ { inside = 1; next } inside && /^```c$/ { code = 1; next } code && /^```$/ { exit } code { print }' \
        "$guide" >"$dir/station.c"
    [ -s "$dir/station.c" ] || { fail "no \`\`\`c example in the guide's C section"; return; }
    [ "$(grep -c 'pkg-config' "$scratch/guide.sh")" -ge 2 ] ||
        { fail "the guide's C section has no pkg-config lines: $(cat "$scratch/guide.sh")"; return; }
    (cd "$scratch/inputs" && "$prefix/bin/vantrel_image" pack -o flash.bin --boot2 boot2.bin --app1 app1.bin \
        --app1-addr 0x11003000 >expected.map && rm flash.bin) || fail "vantrel_image pack of the guide's inputs"
    while IFS= read -r line; do
        if ! (cd "$dir" && PKG_CONFIG_PATH="$pc_dir" CFLAGS="" bash -c "$line") >"$scratch/guide.log" 2>&1; then
            fail "the guide's '$line':"
            sed 's/^/    /' "$scratch/guide.log" >&2
        fi
    done <"$scratch/guide.sh"
    for program in station station-static; do
        [ -x "$dir/$program" ] || { fail "the guide's pkg-config lines made no $program"; continue; }
        rm -f "$scratch/inputs/flash.bin"
        (cd "$scratch/inputs" && LD_LIBRARY_PATH="$libdir" "$dir/$program" >"$program.map") ||
            { fail "the guide's $program ended with $?"; continue; }
        cmp -s "$scratch/inputs/flash.bin" "$scratch/inputs/expected.bin" ||
            fail "the guide's $program packs another image than vantrel_image pack"
        cmp -s "$scratch/inputs/$program.map" "$scratch/inputs/expected.map" ||
            fail "the guide's $program prints another map than vantrel_image pack"
    done
    ldd "$dir/station" | grep 'libvantrel\.so\.' >/dev/null || fail "the guide's station does not load libvantrel"
    ldd "$dir/station-static" 2>/dev/null | grep libvantrel >/dev/null && fail "the guide's station-static loads libvantrel"
}

installed_test() {
    local build="$1" pc libdir
    generator="$3"
    need "the installed link test" cc c++ cmake pkg-config
    prefix="$scratch/prefix"
    if ! cmake --install "$build" --prefix "$scratch/staging" >"$scratch/install.log" 2>&1; then
        cat "$scratch/install.log" >&2
        echo "FAIL: cmake --install $build" >&2
        exit 1
    fi
    mv "$scratch/staging" "$prefix"
    make_inputs "$prefix/bin/vantrel_image"

    # pkg-config, from the moved prefix and nowhere else.
    pc="$(find "$prefix" -name vantrel.pc -path '*/pkgconfig/*' | head -n 1)"
    if [ -z "$pc" ]; then
        fail "no pkgconfig/vantrel.pc under $prefix"
    else
        pc_dir="$(dirname "$pc")"
        export PKG_CONFIG_LIBDIR="$pc_dir" PKG_CONFIG_PATH=""
        [ "$(pkg-config --modversion vantrel)" = "$version" ] ||
            fail "vantrel.pc's version is '$(pkg-config --modversion vantrel)', not $version"
        libdir="$(pkg-config --variable=libdir vantrel)"
        [ -f "$libdir/libvantrel.a" ] && [ -e "$libdir/libvantrel.so" ] ||
            fail "vantrel.pc's libdir $libdir is not the moved install's"
        [ -f "$(pkg-config --variable=includedir vantrel)/vantrel/vantrel.h" ] ||
            fail "vantrel.pc's includedir holds no vantrel/vantrel.h"
        local static_libs
        static_libs=" $(pkg-config --static --libs vantrel) "
        for word in -lvantrel -lstdc++ -lm -pthread; do
            case "$static_libs" in
            *" $word "*) ;;
            *) fail "pkg-config --static --libs vantrel has no $word: $static_libs" ;;
            esac
        done
        # shellcheck disable=SC2046 # the flags are words
        compile "clash.c with pkg-config --cflags --libs vantrel" pc_shared \
            cc "${c_flags[@]}" "$here/link/clash.c" $(pkg-config --cflags --libs vantrel) -Wl,-rpath,"$libdir" \
            -o "$scratch/pc_shared" &&
            expect_packs "clash.c with pkg-config --cflags --libs vantrel" "$scratch/pc_shared" shared
        # shellcheck disable=SC2046
        compile "clash.c with pkg-config --static --cflags --libs vantrel, -static" pc_static \
            cc -static "${c_flags[@]}" "$here/link/clash.c" $(pkg-config --static --cflags --libs vantrel) \
            -o "$scratch/pc_static" &&
            expect_packs "clash.c with pkg-config --static --cflags --libs vantrel" "$scratch/pc_static" static
        unset PKG_CONFIG_LIBDIR PKG_CONFIG_PATH
        guide_pkg_config "$4"
    fi

    # The CMake package, from a project that enables C alone.
    cmake_project c_shared C clash.c vantrel::vantrel
    cmake_project c_static C clash.c vantrel::vantrel_static
    cmake_project cpp_static CXX clash_cpp.cpp vantrel::vantrel_static
}

case "$mode" in
exports)
    [ $# -eq 2 ] || { echo "usage: link_test.sh exports ARCHIVE LOCALIZED" >&2; exit 2; }
    version=""
    exports_test "$@"
    ;;
glibc)
    [ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: link_test.sh glibc SHARED [MOST]" >&2; exit 2; }
    version=""
    glibc_test "$1" "${2:-}"
    ;;
build)
    [ $# -eq 6 ] || { echo "usage: link_test.sh build ARCHIVE SHARED INCLUDE_DIR VANTREL_IMAGE CXX VERSION" >&2; exit 2; }
    version="$6"
    build_test "$@"
    ;;
installed)
    [ $# -eq 4 ] || { echo "usage: link_test.sh installed BUILD_DIR VERSION GENERATOR SOURCE_DIR" >&2; exit 2; }
    version="$2"
    installed_test "$@"
    ;;
*)
    echo "usage: link_test.sh exports|glibc|build|installed ..." >&2
    exit 2
    ;;
esac
if [ "$failures" -ne 0 ]; then
    echo "link test ($mode): failed checks: $failures" >&2
    exit 1
fi
echo "link test ($mode): as expected"
