# Shared by the scripts: where things are, and installing the Debian packages
# a step needs. Sourced, not run.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="$(nproc 2>/dev/null || echo 2)"

# need_packages PKG...: installs the missing ones when running as root,
# otherwise prints the exact command and fails.
need_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "missing packages; install them with:" >&2
        echo "  sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    echo "installing: ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    # Another install on the same machine holds the lock for a while: wait.
    apt-get -o DPkg::Lock::Timeout=600 update -qq >/dev/null
    apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# The packages every build and test needs; clang, lld and llvm build the
# firmware fixture that the ELF and Intel HEX tests read, jq runs the
# documented examples that use it, python3 parses the SVG maps as XML, make
# builds the CMake package's test firmware with Unix Makefiles, and
# gcc-arm-none-eabi links it with GNU ld; python3-venv and python3-pytest
# install and test the Python package; srecord's srec_cat lays the changed
# sectors diff writes over the old image, as a programmer would; zsh and
# fish run their completions; meson builds the guide's Meson recipe of the
# test firmware.
need_build_packages() {
    need_packages cmake ninja-build make g++ libgtest-dev nlohmann-json3-dev clang lld llvm groff-base jq python3 \
        python3-venv python3-pytest gcc-arm-none-eabi srecord zsh fish python3-jsonschema meson
}

# configure_and_build DIR [CMAKE ARGS...]
configure_and_build() {
    local dir="$1"
    shift
    cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir" -j "$JOBS"
}

# build_linux_release DIR [CMAKE ARGS...]: the programs as released for
# Linux: static (they run on any x86-64 Linux and start without loading
# shared libraries) and stripped, with no trace of the checkout's path.
build_linux_release() {
    configure_and_build "$1" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
        -DCMAKE_EXE_LINKER_FLAGS="-static -s" -DCMAKE_CXX_FLAGS="-ffile-prefix-map=$ROOT/=" "${@:2}"
}

# The packages the Windows cross build and its runs under Wine need.
need_windows_packages() {
    need_packages g++-mingw-w64-x86-64 wine wine64
}

# build_windows DIR [CMAKE ARGS...]: the static Windows executables (the
# tests are Linux-only).
build_windows() {
    configure_and_build "$1" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF "${@:2}"
}

# The page's build: Emscripten (which runs on Node.js and needs node-acorn)
# builds the core to WebAssembly.
need_web_build_packages() {
    need_packages emscripten node-acorn
    # Emscripten's tools look for acorn among Debian's Node modules; a Node.js
    # that is not Debian's does not search there by itself.
    case ":${NODE_PATH:-}:" in
    *:/usr/share/nodejs:*) ;;
    *) export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs" ;;
    esac
}

# The page's tests: Chromium runs them, driven by puppeteer-core and judged by
# axe-core from npm.
# npm comes with Debian's nodejs, or with a Node.js installed otherwise.
need_web_test_packages() {
    need_packages chromium
    command -v npm >/dev/null 2>&1 || need_packages nodejs npm
}

# The page as built by scripts/web, and the JavaScript package's folder.
WEB_PAGE="$ROOT/build/web/vantrel_image.html"
JS_PACKAGE="$ROOT/build/web-wasm/vantrel-image"
