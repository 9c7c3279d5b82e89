#!/usr/bin/env bash
# Builds the native target and runs the host simulator's demonstration session: the lights
# panel component created, its eight buttons pressed, its properties queried, destroyed.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup.sh
cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
exec build/native/bin/kova-host "$@"
