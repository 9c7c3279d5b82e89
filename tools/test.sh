#!/usr/bin/env bash
# Builds and runs every test: the native suite, then the Win32 suite and the MSVC-ABI host
# under Wine. Installs what is missing first (Debian, as root), unless KOVA_SETUP_DONE says a
# caller has already done so.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${KOVA_SETUP_DONE:-}" ]; then
    tools/setup.sh win32
    export KOVA_SETUP_DONE=1
fi

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset native
cmake --build --preset native -j "$jobs"
ctest --preset native -j "$jobs"

tools/test-win32.sh
