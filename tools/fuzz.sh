#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one for a bounded time.
#
#   tools/fuzz.sh                   build, then run every target for 60 seconds
#   tools/fuzz.sh --seconds 10      run each target for 10 seconds instead
#   tools/fuzz.sh --jobs 4          run 4 fuzzing processes per target (libFuzzer's fork mode)
#   tools/fuzz.sh --merge           afterwards, merge what was found into fuzz/corpus/<target>/:
#                                   only inputs that reach something the seeds do not, the
#                                   shortest of those that reach the same (libFuzzer -merge=1)
#   tools/fuzz.sh --build-only      only build
#   tools/fuzz.sh component ...     only the named targets: parsed_message, decode_kova_string,
#                                   component
#
# The build folder is build/fuzz (FUZZ_BUILD_DIR overrides it). Every target starts from its
# checked-in seeds in fuzz/corpus/<target>/ and collects what it finds in a working corpus,
# build/fuzz/corpus/<target>/, so the checked-in seeds never change. A crash, a leak, a timeout
# or any sanitizer report fails the script; the input that caused it is kept in
# build/fuzz/artifacts/<target>/ and can be replayed with build/fuzz/bin/fuzz_<target> FILE.
# Each target's whole output goes to build/fuzz/fuzz_<target>.log; on a failure its end is shown.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build/fuzz}
seconds=60
jobs=1
merge=0
build_only=0
targets=()
while [ $# -gt 0 ]; do
    case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --merge) merge=1; shift ;;
    --build-only) build_only=1; shift ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d'; exit 0 ;;
    parsed_message|decode_kova_string|component) targets+=("$1"); shift ;;
    *) echo "fuzz.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done
[ ${#targets[@]} -gt 0 ] || targets=(parsed_message decode_kova_string component)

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
             -artifact_prefix="$artifacts/")
    case "$target" in
    component) options+=(-max_len=2048 -dict="$root/fuzz/component.dict") ;;
    *) options+=(-max_len=4096) ;;
    esac
    [ "$jobs" -gt 1 ] && options+=(-fork="$jobs" -ignore_crashes=0)
    log=$build/fuzz_$target.log
    echo "== fuzz_$target: ${seconds}s, $jobs job(s) (full output in $log)"
    if "$build/bin/fuzz_$target" "${options[@]}" "$corpus" "$root/fuzz/corpus/$target" >"$log" 2>&1; then
        grep -E '^(Done|stat::number_of_executed_units|stat::average_exec_per_sec|stat::new_units_added)|DONE' "$log" || true
        echo "== fuzz_$target: clean"
        if [ "$merge" = 1 ]; then
            before=$(ls "$root/fuzz/corpus/$target" | wc -l)
            "$build/bin/fuzz_$target" -merge=1 -timeout=10 -rss_limit_mb=2048 "$root/fuzz/corpus/$target" "$corpus" \
                >"$build/merge_$target.log" 2>&1 || { tail -n 20 "$build/merge_$target.log"; status=1; }
            echo "== fuzz_$target: fuzz/corpus/$target $before -> $(ls "$root/fuzz/corpus/$target" | wc -l) inputs"
        fi
    else
        tail -n 60 "$log"
        echo "== fuzz_$target: FAILED (the input is in $artifacts)"
        status=1
    fi
done
exit $status
