#!/usr/bin/env bash
# Runs the end-to-end tests of the lights module under valgrind's memcheck: an invalid read or
# write, a use of uninitialised memory, a bad free or a leak fails the run.
#
#   tools/valgrind-e2e.sh [BUILD_DIR]    BUILD_DIR defaults to build/native; the tests are built
#                                        there first
#
# The tests are those of tests/component that load Corvane.so the way a host does. The one
# suppression, in tools/valgrind.supp, is for the dynamic loader's own code.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/native}
tests=(corvane_e2e_test corvane_origin_test)

command -v valgrind >/dev/null || { echo "valgrind-e2e.sh: valgrind is missing" >&2; exit 2; }
[ -f "$build/CMakeCache.txt" ] || { echo "valgrind-e2e.sh: $build is not a configured build" >&2; exit 2; }
if grep -q '^KOVA_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
    echo "valgrind-e2e.sh: $build is a sanitizer build; valgrind needs a plain one" >&2
    exit 2
fi
build=$(cd "$build" && pwd)
cmake --build "$build" --target "${tests[@]}"

status=0
for test in "${tests[@]}"; do
    echo "== valgrind $test"
    # As under CTest: the origin test must find the string library beside the module alone.
    if (cd "$build" && env -u LD_LIBRARY_PATH valgrind --error-exitcode=1 --leak-check=full \
            --errors-for-leak-kinds=definite,indirect,possible --track-origins=yes \
            --suppressions="$root/tools/valgrind.supp" --quiet "$build/bin/$test"); then
        echo "== valgrind $test: clean"
    else
        echo "== valgrind $test: FAILED"
        status=1
    fi
done
exit $status
