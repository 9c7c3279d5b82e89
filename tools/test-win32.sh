#!/usr/bin/env bash
# Builds the Win32 DLLs (build/win32/bin/Corvane.dll and kova_string.dll) and runs the Win32
# test suite under Wine: the test programs, the checks of the DLLs' tables, version resource and
# signature, and the MSVC-ABI host. Installs what is missing first (tools/setup.sh win32), unless
# KOVA_SETUP_DONE says a caller has already done so.
#   tools/test-win32.sh [extra ctest arguments]
set -euo pipefail
cd "$(dirname "$0")/.."

[ -n "${KOVA_SETUP_DONE:-}" ] || tools/setup.sh win32

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset win32
cmake --build --preset win32 -j "$jobs"
# The first run boots the Wine prefix in build/win32/wineprefix (the wine_session_start test).
ctest --preset win32 -j "$jobs" "$@"
