#!/usr/bin/env bash
# Installs what the build and the tests need, when it is missing (Debian; run as root).
#   tools/setup.sh          the native build and its tests (python3 runs some of them, and
#                           writes the release's zips again)
#   tools/setup.sh win32    also the MinGW-w64 cross compiler, 32-bit Wine, clang and lld, and
#                           osslsigncode and openssl (signing the release, and its test)
#   tools/setup.sh fuzz     also clang with its sanitizer and libFuzzer runtimes, and valgrind
#   tools/setup.sh coverage also gcovr (tools/coverage.sh)
# The words can be combined: tools/setup.sh win32 fuzz
#
# It prints one line. What apt-get says goes to build/setup.log; when an installation fails, the
# end of that log is shown.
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

if [ ${#need[@]} -eq 0 ]; then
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
echo "setup: installing ${need[*]} (apt-get's output in build/setup.log)"
if ! install >"$log" 2>&1; then
    echo "setup: the installation failed; the end of build/setup.log:" >&2
    tail -n 40 "$log" >&2
    exit 1
fi
