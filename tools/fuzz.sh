#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one for a bounded time.
#
#   tools/fuzz.sh                   build, then run every target for 60 seconds
#   tools/fuzz.sh --seconds 10      run each target for 10 seconds instead
#   tools/fuzz.sh --seconds N --jobs J
#                                   a campaign: J fuzzing processes per target (libFuzzer's fork
#                                   mode) for N seconds, then what they found is merged into
#                                   fuzz/corpus/<target>/ in minimised form: only inputs that
#                                   reach something the corpus does not, as few and as short as
#                                   cover it (libFuzzer -set_cover_merge=1)
#   tools/fuzz.sh --merge           merge after a run of one process too
#   tools/fuzz.sh --no-merge        a campaign that leaves fuzz/corpus/ alone
#   tools/fuzz.sh --build-only      only build
#   tools/fuzz.sh component ...     only the named targets: parsed_message, decode_kova_string,
#                                   component
#
# The build folder is build/fuzz (FUZZ_BUILD_DIR overrides it). Every target starts from its
# checked-in seeds in fuzz/corpus/<target>/ and collects what it finds in a working corpus,
# build/fuzz/corpus/<target>/, so the checked-in seeds change only by a merge. A crash, a leak,
# a timeout or any sanitizer report fails the script; the input that caused it is kept in
# build/fuzz/artifacts/<target>/ and can be replayed with build/fuzz/bin/fuzz_<target> FILE.
# Each target's whole output goes to build/fuzz/fuzz_<target>.log; on a failure its end is shown.
# Each target ends with its count of executions and their rate, from libFuzzer's own figures.
#
# Inputs that run faster are picked more often (-entropic_scale_per_exec_time=1), so that the
# time goes to many short sessions rather than a few long ones; every input is still run whole,
# with every check.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build/fuzz}
seconds=60
jobs=0
merge=
build_only=0
targets=()
while [ $# -gt 0 ]; do
    case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --merge) merge=1; shift ;;
    --no-merge) merge=0; shift ;;
    --build-only) build_only=1; shift ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d'; exit 0 ;;
    parsed_message|decode_kova_string|component) targets+=("$1"); shift ;;
    *) echo "fuzz.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done
[ ${#targets[@]} -gt 0 ] || targets=(parsed_message decode_kova_string component)
case "$seconds$jobs" in
*[!0-9]*) echo "fuzz.sh: --seconds and --jobs take whole numbers" >&2; exit 2 ;;
esac
# A campaign merges unless told not to; a run of one process only when told to.
[ -n "$merge" ] || { [ "$jobs" -gt 0 ] && merge=1 || merge=0; }

for tool in clang++ cmake ninja; do
    command -v "$tool" >/dev/null || { echo "fuzz.sh: $tool is missing" >&2; exit 2; }
done

if [ ! -e "$(clang++ -print-runtime-dir)/libclang_rt.fuzzer-x86_64.a" ]; then
    echo "fuzz.sh: clang's libFuzzer runtime is missing (Debian: libclang-rt-14-dev)" >&2
    exit 2
fi

# The whole project is instrumented for coverage and built with the sanitizers; the targets
# link libFuzzer's main.
cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" \
    -DKOVA_SANITIZE=ON \
    -DKOVA_WERROR=ON \
    -DKOVA_FUZZ=ON \
    -DKOVA_BUILD_TESTS=OFF >"$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" --target "${targets[@]/#/fuzz_}"
[ "$build_only" = 1 ] && exit 0

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

status=0
for target in "${targets[@]}"; do
    corpus=$build/corpus/$target
    artifacts=$build/artifacts/$target
    mkdir -p "$corpus" "$artifacts"
    options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
             -entropic_scale_per_exec_time=1 -artifact_prefix="$artifacts/")
    case "$target" in
    component) options+=(-max_len=2048 -dict="$root/fuzz/component.dict") ;;
    *) options+=(-max_len=4096) ;;
    esac
    if [ "$jobs" -gt 0 ]; then
        options+=(-fork="$jobs" -ignore_crashes=0 -ignore_timeouts=0 -ignore_ooms=0)
    fi
    log=$build/fuzz_$target.log
    echo "== fuzz_$target: ${seconds}s, $([ "$jobs" -gt 0 ] && echo "$jobs processes" || echo "one process") (full output in $log)"
    if "$build/bin/fuzz_$target" "${options[@]}" "$corpus" "$root/fuzz/corpus/$target" >"$log" 2>&1; then
        # One process ends with its stat:: lines; fork mode's last status line starts #<runs>:.
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
        [ -n "$runs" ] || runs=$(sed -n 's/^#\([0-9]*\): cov.*/\1/p' "$log" | tail -n 1)
        elapsed=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p; s/^INFO: exiting: [0-9]* time: \([0-9]*\)s.*/\1/p' "$log" | tail -n 1)
        [ -n "$elapsed" ] && [ "$elapsed" -gt 0 ] || elapsed=$seconds
        echo "== fuzz_$target: clean, ${runs:-?} executions in ${elapsed}s ($(( ${runs:-0} / elapsed )) a second)"
        if [ "$merge" = 1 ]; then
            before=$(ls "$root/fuzz/corpus/$target" | wc -l)
            "$build/bin/fuzz_$target" -set_cover_merge=1 -timeout=10 -rss_limit_mb=2048 \
                "$root/fuzz/corpus/$target" "$corpus" >"$build/merge_$target.log" 2>&1 ||
                { tail -n 20 "$build/merge_$target.log"; status=1; }
            echo "== fuzz_$target: fuzz/corpus/$target $before -> $(ls "$root/fuzz/corpus/$target" | wc -l) inputs"
        fi
    else
        tail -n 60 "$log"
        echo "== fuzz_$target: FAILED (the input is in $artifacts)"
        status=1
    fi
done
exit $status
