#!/usr/bin/env bash
# Builds and runs every test: the native suite, then the Win32 suite and the MSVC-ABI host
# under Wine. Installs what is missing first (Debian, as root).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)

tools/setup.sh win32

cmake --preset native
cmake --build --preset native -j "$jobs"
ctest --preset native -j "$jobs"

cmake --preset win32
cmake --build --preset win32 -j "$jobs"
ctest --preset win32 -j "$jobs"
