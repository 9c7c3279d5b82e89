#!/usr/bin/env bash
# Checks that the Windows release is reproducible: clones one commit twice, into two folders of
# different paths, builds the win32 preset and runs cpack --preset win32 in each, and compares
# the zips and their checksums byte for byte. A script to run by hand before a release, not a CI
# step (two clean builds take minutes).
#   tools/check-reproducible.sh [COMMIT]     COMMIT defaults to HEAD; uncommitted changes are
#                                            not part of it
# Exit code 0 when both builds give the same bytes, 1 when they do not (the differing files
# inside the zips are named), 2 when a build fails (its log is shown).
set -euo pipefail
cd "$(dirname "$0")/.."

commit=$(git rev-parse --verify "${1:-HEAD}^{commit}")
jobs=$(nproc 2>/dev/null || echo 2)
work=$(mktemp -d "${TMPDIR:-/tmp}/corvane-reproducible.XXXXXX")
trap 'rm -rf "$work"' EXIT
version=$(sed -n 's/^project(Corvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
zips=("Corvane-$version-win32.zip" "Corvane-$version-win32-debug.zip")

echo "check-reproducible: commit $commit, release $version"
builds=("$work/one" "$work/a-second-build-in-a-longer-path")
for dir in "${builds[@]}"; do
    git clone --quiet --no-local . "$dir"
    git -C "$dir" checkout --quiet --detach "$commit"
    start=$(date +%s)
    if ! (cd "$dir" &&
        cmake --preset win32 -DKOVA_BUILD_TESTS=OFF &&
        cmake --build --preset win32 -j "$jobs" &&
        cpack --preset win32) >"$dir.log" 2>&1; then
        cat "$dir.log" >&2
        echo "check-reproducible: the build in $dir failed" >&2
        exit 2
    fi
    echo "  built in $(($(date +%s) - start)) s in $dir"
    (cd "$dir/build/win32" && cat "${zips[@]/%/.sha256}") | sed "s/^/    /"
done

same=1
for file in "${zips[@]}" "${zips[@]/%/.sha256}"; do
    if ! cmp -s "${builds[0]}/build/win32/$file" "${builds[1]}/build/win32/$file"; then
        same=0
        echo "check-reproducible: $file differs"
    fi
done
if [ "$same" = 1 ]; then
    for zip in "${zips[@]}"; do
        echo "  $zip: $(stat -c %s "${builds[0]}/build/win32/$zip") bytes, the same in both builds"
    done
    echo "check-reproducible: the two builds are the same, byte for byte"
    exit 0
fi
for zip in "${zips[@]}"; do
    for n in 0 1; do
        mkdir -p "$work/unpacked$n/$zip"
        (cd "$work/unpacked$n/$zip" && cmake -E tar xf "${builds[$n]}/build/win32/$zip")
    done
done
diff -rq "$work/unpacked0" "$work/unpacked1" || true
exit 1
