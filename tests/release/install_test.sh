#!/usr/bin/env bash
# Installs the build into a temporary prefix with `cmake --install` and checks
# that each program arrives with its man page, and that its completions
# (bash, zsh under another prefix than /usr, fish, PowerShell), README,
# the documents in docs/, LICENSE and copyright file are where a Debian system looks for them, and the
# CMake package where find_package() does.
#   install_test.sh BUILD_DIR DOC_DIR PROGRAM...
set -uo pipefail
export LC_ALL=C

if [ $# -lt 3 ]; then
    echo "usage: install_test.sh BUILD_DIR DOC_DIR PROGRAM..." >&2
    exit 2
fi
build="$1" docdir="$2"
shift 2
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
if ! cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1; then
    cat "$prefix.log" >&2
    rm -f "$prefix.log"
    echo "FAIL: cmake --install $build failed" >&2
    exit 1
fi
rm -f "$prefix.log"

failures=0 powershell=0
need() {
    if [ ! -f "$prefix/$1" ]; then
        echo "FAIL: the install has no $1" >&2
        failures=$((failures + 1))
    fi
}
for program in "$@"; do
    need "bin/$program"
    [ -x "$prefix/bin/$program" ] || { echo "FAIL: bin/$program is not executable" >&2; failures=$((failures + 1)); }
    need "share/man/man1/$program.1.gz"
    need "share/bash-completion/completions/$program"
    need "share/zsh/site-functions/_$program"
    need "share/fish/vendor_completions.d/$program.fish"
    # PowerShell's, for vantrel_image and vantrel_image_info; the packer's
    # arguments are files and numbers, which PowerShell completes as it is.
    if [ "$program" != vantrel_bootloader2_tool ]; then
        need "share/vantrel-bootloader2-tool/completion/$program.ps1"
        powershell=$((powershell + 1))
    fi
    if ! gzip -t "$prefix/share/man/man1/$program.1.gz" 2>/dev/null; then
        echo "FAIL: share/man/man1/$program.1.gz is not a gzip file" >&2
        failures=$((failures + 1))
    fi
done
need "$docdir/README.md"
need "$docdir/docs/guide.md"
need "$docdir/docs/image-format.md"
need "$docdir/docs/flash-map.svg"
need "$docdir/LICENSE"
need "$docdir/copyright"
# The schemas of the JSON reports and of the provenance statement.
schemas="inspection comparison provenance"
for schema in $schemas; do
    need "share/vantrel-bootloader2-tool/schema/$schema.schema.json"
done
# The CMake package: its config, version file, exported targets (with one
# file per build type) and the function, where find_package() looks.
package=lib/cmake/vantrel
for file in vantrelConfig.cmake vantrelConfigVersion.cmake vantrelTargets.cmake vantrelFunctions.cmake \
    vantrelVerifyImage.cmake vantrelLayout.cmake; do
    need "$package/$file"
done
# The linker-script include, where VANTREL_LINKER_SCRIPT_DIR names it.
need "share/vantrel-bootloader2-tool/ld/vantrel_layout.ld"
if ! ls "$prefix/$package"/vantrelTargets-*.cmake >/dev/null 2>&1; then
    echo "FAIL: the install has no $package/vantrelTargets-<build type>.cmake" >&2
    failures=$((failures + 1))
fi
# libvantrel: its header, the shared library (a file, and its soname and
# link name as links to it), the static one and its pkg-config file.
need include/vantrel/vantrel.h
need "$package/vantrelLibraryTargets.cmake"
need lib/libvantrel.a
need lib/pkgconfig/vantrel.pc
for link in lib/libvantrel.so.1 lib/libvantrel.so; do
    if [ ! -L "$prefix/$link" ] || [ ! -f "$prefix/$link" ]; then
        echo "FAIL: the install has no $link linked to the library" >&2
        failures=$((failures + 1))
    fi
done
# Nothing else: a file the package does not mean to ship shows here first.
# libvantrel: its four files, and its exported targets with their build
# type's file.
expected=$(( 5 * $# + powershell + 6 + 8 + 4 + 2 + $(echo $schemas | wc -w) ))
installed=$(find "$prefix" -type f | wc -l)
if [ "$installed" -ne "$expected" ]; then
    echo "FAIL: $installed files installed, expected $expected:" >&2
    (cd "$prefix" && find . -type f | sort) >&2
    failures=$((failures + 1))
fi

if [ "$failures" -ne 0 ]; then
    echo "install: failed checks: $failures" >&2
    exit 1
fi
echo "install: $# programs with their man pages, the documents, the schemas, the CMake package and libvantrel, as expected"
