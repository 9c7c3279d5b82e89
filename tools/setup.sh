#!/usr/bin/env bash
# Installs what the build and the tests need, when it is missing (Debian; run as root).
#   tools/setup.sh          the native build and its tests (python3 runs some of them, and
#                           writes the release's zips again)
#   tools/setup.sh win32    also the MinGW-w64 cross compiler, 32-bit Wine, clang, lld and
#                           llvm (the Win32 build, its PDBs, and llvm-symbolizer, which
#                           tools/symbolize.sh runs), osslsigncode and openssl (signing the
#                           release, and its test), and
#                           the headers of the clang-cl stand-in for Visual Studio (tests/msvc):
#                           Debian's libwine-dev and libc++-14-dev, fetched as plain files with
#                           apt-get download and unpacked into build/msvc-headers, not installed
#   tools/setup.sh fuzz     also clang with its sanitizer and libFuzzer runtimes, and valgrind
#   tools/setup.sh coverage also gcovr (tools/coverage.sh)
# The words can be combined: tools/setup.sh win32 fuzz
#
# It prints one line for each thing it does, installing packages and fetching the headers, or
# one saying that everything is installed. What apt-get says goes to build/setup.log; when an
# installation fails, the end of that log is shown.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

need=()
have() { command -v "$1" >/dev/null 2>&1; }
installed() { dpkg -s "$1" >/dev/null 2>&1; }

have cmake || need+=(cmake)
have ninja || need+=(ninja-build)
have g++ || need+=(g++)
have python3 || need+=(python3)
[ -f /usr/lib/x86_64-linux-gnu/cmake/GTest/GTestConfig.cmake ] || need+=(libgtest-dev libgmock-dev)

win32=0
for word in "$@"; do
    case "$word" in
    win32)
        win32=1
        [ -d /usr/src/googletest ] || need+=(googletest)
        have i686-w64-mingw32-g++-posix || need+=(g++-mingw-w64-i686)
        have wine || need+=(wine)
        installed wine32:i386 || need+=(wine32:i386)
        have clang++ || need+=(clang)
        have lld-link || need+=(lld)
        have llvm-dlltool || need+=(llvm)
        have osslsigncode || need+=(osslsigncode)
        have openssl || need+=(openssl)
        ;;
    coverage)
        have gcovr || need+=(gcovr)
        ;;
    fuzz)
        have clang++ || need+=(clang)
        installed libclang-rt-14-dev || need+=(libclang-rt-14-dev)
        have valgrind || need+=(valgrind)
        ;;
    *)
        echo "setup.sh: unknown word $word (expected win32, fuzz or coverage)" >&2
        exit 2
        ;;
    esac
done

# The stand-in's headers: Wine's C runtime and Windows headers and libc++'s, as files of their
# Debian packages, unpacked once into build/msvc-headers and named there by the folders libc++,
# msvcrt and windows.
headers=$root/build/msvc-headers
fetch_headers() {
    local work=$headers.partial
    rm -rf "$work" && mkdir -p "$work/debs" || return 1
    (cd "$work/debs" && apt-get download libwine-dev libc++-14-dev) || return 1
    local deb
    for deb in "$work"/debs/*.deb; do
        dpkg -x "$deb" "$work/files" || return 1
    done
    rm -rf "$work/debs"
    ln -s files/usr/lib/llvm-14/include/c++/v1 "$work/libc++" &&
        ln -s files/usr/include/wine/wine/msvcrt "$work/msvcrt" &&
        ln -s files/usr/include/wine/wine/windows "$work/windows" || return 1
    [ -f "$work/libc++/new" ] && [ -f "$work/msvcrt/stdlib.h" ] && [ -f "$work/windows/windows.h" ] ||
        return 1
    rm -rf "$headers" && mv "$work" "$headers"
}
headers_wanted=0
if [ "$win32" = 1 ] && [ ! -f "$headers/windows/windows.h" ]; then
    headers_wanted=1
fi

if [ ${#need[@]} -eq 0 ] && [ "$headers_wanted" = 0 ]; then
    echo "setup: everything needed is installed"
    exit 0
fi

install() {
    if [ "$win32" = 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
        dpkg --add-architecture i386 || return 1
    fi
    DEBIAN_FRONTEND=noninteractive apt-get update || return 1
    DEBIAN_FRONTEND=noninteractive apt-get install -y "${need[@]}" || return 1
}

mkdir -p "$root/build"
log=$root/build/setup.log
: >"$log"
if [ ${#need[@]} -ne 0 ]; then
    echo "setup: installing ${need[*]} (apt-get's output in build/setup.log)"
    if ! install >>"$log" 2>&1; then
        echo "setup: the installation failed; the end of build/setup.log:" >&2
        tail -n 40 "$log" >&2
        exit 1
    fi
fi
if [ "$headers_wanted" = 1 ]; then
    echo "setup: fetching the clang-cl stand-in's headers into build/msvc-headers"
    # The package lists may not be there yet on a fresh machine: fetched once more after an update.
    if ! fetch_headers >>"$log" 2>&1 &&
        ! { DEBIAN_FRONTEND=noninteractive apt-get update && fetch_headers; } >>"$log" 2>&1; then
        echo "setup: fetching the headers failed; the end of build/setup.log:" >&2
        tail -n 40 "$log" >&2
        exit 1
    fi
fi
