#!/usr/bin/env bash
# Line and branch coverage of the library code (helper/, component/, strings/) by the native
# test suite, measured with gcovr (Debian's package; tools/setup.sh coverage installs it).
#
#   tools/coverage.sh            build in build/coverage, run the suite, print the summary
#   tools/coverage.sh --html     also write build/coverage/coverage.html, file by file
#
# The build is a Debug build with --coverage; the out-of-memory sweep (tests/faults) is part of
# the suite, so the branches taken when memory runs out count as covered only because it takes
# them. The build folder is build/coverage (COVERAGE_BUILD_DIR overrides it); the configure's
# output goes to configure.log there, shown when the configure fails.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${COVERAGE_BUILD_DIR:-$root/build/coverage}
html=0
for arg in "$@"; do
    case "$arg" in
    --html) html=1 ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d'; exit 0 ;;
    *) echo "coverage.sh: unknown argument $arg" >&2; exit 2 ;;
    esac
done

[ -n "${KOVA_SETUP_DONE:-}" ] || "$root/tools/setup.sh" coverage

mkdir -p "$build"
log=$build/configure.log
cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS="--coverage" \
    -DCMAKE_EXE_LINKER_FLAGS="--coverage" \
    -DCMAKE_SHARED_LINKER_FLAGS="--coverage" \
    -DCMAKE_MODULE_LINKER_FLAGS="--coverage" \
    -DKOVA_WERROR=ON >"$log" 2>&1 || { cat "$log"; exit 1; }
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)"
find "$build" -name '*.gcda' -delete
# The benchmark's instruction gate runs kova-bench under valgrind, which coverage does not need;
# the SDK's consumer project builds without --coverage and so cannot link the instrumented
# library, and it tests the installation rather than the library's code.
# The figures are printed even when a test fails; the script then exits 1.
failed=0
ctest --test-dir "$build" -j "$(nproc 2>/dev/null || echo 2)" \
    -E 'bench_instruction_goals|sdk_consumer_' --output-on-failure || failed=1

filters=(--filter "$root/helper/" --filter "$root/component/" --filter "$root/strings/")
report=()
[ "$html" = 1 ] && report=(--html-details "$build/coverage.html")
# Only the build folder's notes are read: other build folders (a Wine prefix among them) hold
# notes of other builds.
gcovr --root "$root" --object-directory "$build" "${filters[@]}" \
    --exclude-directories ".*/CMakeFiles/[0-9.]+/.*" \
    --exclude-unreachable-branches --exclude-throw-branches --print-summary "${report[@]}" "$build"
exit $failed
