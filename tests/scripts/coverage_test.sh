#!/usr/bin/env bash
# tools/coverage.sh from a fresh clone: its build folder does not exist yet. cmake, ctest and
# gcovr are stand-ins here that say what they were asked, so that what is tested is the script's
# own handling of its folder and the configure's log, not the coverage build (which
# tools/coverage.sh itself is). Two runs: one whose configure passes, which must go on to the
# build, the tests and gcovr and exit 0; one whose configure fails, which must show the
# configure's output and exit 1.
#   tests/scripts/coverage_test.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source_dir=$1
work=$2
rm -rf "$work"
mkdir -p "$work/bin"
cat >"$work/bin/cmake" <<'STUB'
#!/bin/sh
if [ "$1" = -S ]; then
    echo "stand-in configure $*"
    [ -z "${STAND_IN_CONFIGURE_FAILS:-}" ] || { echo "CMake Error: the stand-in fails"; exit 1; }
    exit 0
fi
echo "stand-in cmake $1" >>"$STAND_IN_CALLS"
STUB
printf '#!/bin/sh\necho "stand-in ctest" >>"$STAND_IN_CALLS"\n' >"$work/bin/ctest"
printf '#!/bin/sh\necho "stand-in gcovr" >>"$STAND_IN_CALLS"\n' >"$work/bin/gcovr"
chmod +x "$work/bin/cmake" "$work/bin/ctest" "$work/bin/gcovr"

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# run NAME [VARIABLE=VALUE]...: tools/coverage.sh with those settings, its output in NAME.out.
run() {
    local name=$1
    shift
    # A folder of a fresh clone's kind: nothing of build/ exists.
    build="$work/$name/build/coverage"
    export STAND_IN_CALLS="$work/$name.calls"
    : >"$STAND_IN_CALLS"
    set +e
    env PATH="$work/bin:$PATH" KOVA_SETUP_DONE=1 COVERAGE_BUILD_DIR="$build" "$@" \
        "$source_dir/tools/coverage.sh" >"$work/$name.out" 2>&1
    status=$?
    set -e
}

run passes
[ "$status" = 0 ] || fail "configure passing: exit $status, expected 0: $(cat "$work/passes.out")"
grep -qF "stand-in configure -S $source_dir -B $build -G Ninja" "$build/configure.log" ||
    fail "configure passing: the configure's output is not in $build/configure.log"
[ "$(tr '\n' ' ' <"$work/passes.calls")" = "stand-in cmake --build stand-in ctest stand-in gcovr " ] ||
    fail "configure passing: the calls after it were: $(cat "$work/passes.calls")"

run fails STAND_IN_CONFIGURE_FAILS=1
[ "$status" = 1 ] || fail "configure failing: exit $status, expected 1"
grep -q "^CMake Error: the stand-in fails$" "$work/fails.out" ||
    fail "configure failing: its output is not shown: $(cat "$work/fails.out")"
[ ! -s "$work/fails.calls" ] || fail "configure failing: it went on: $(cat "$work/fails.calls")"

if [ "$failures" != 0 ]; then
    exit 1
fi
echo "coverage.sh: both runs as expected"
