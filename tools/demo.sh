#!/usr/bin/env bash
# Builds the native target and runs the host simulator's demonstration session: the lights
# panel component created, its eight buttons pressed, its properties queried, destroyed.
# The build is quiet when it succeeds; when it fails, its whole output is shown.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup.sh
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { cmake --preset native && cmake --build --preset native -j "$(nproc 2>/dev/null || echo 2)"; } \
    >"$log" 2>&1; then
    cat "$log" >&2
    echo "demo: the build failed (its output is above)" >&2
    exit 1
fi
exec build/native/bin/kova-host "$@"
