#!/usr/bin/env bash
# Reads a crash's place in the release's debug information: the function and the source line of
# each place that kova-host's crash line names.
#   tools/symbolize.sh DEBUG-ZIP MODULE+OFFSET...
# DEBUG-ZIP is the Corvane-<version>-win32-debug.zip of the release that crashed. Each
# MODULE+OFFSET is a place as kova-host's crash line gives it, the module's file name and the
# offset from the module's start in hexadecimal: "exception 0xC0000005 (access violation) at
# Corvane.dll+0x1a2b" gives Corvane.dll+0x1a2b. For each place it prints the place, then the
# function there with its file and line, and each function that one was inlined into:
#   Corvane.dll+0x1a2b
#     Corvane::onButton at component/corvane.cpp:42
#      (inlined by) kova_script_helper::callback at helper/kova_script_helper.cpp:61
# Files are named relative to the source folder of the commit the release was built from; a
# function of the C or C++ runtime has its name but no line. The zip is a symbol store: the
# module (as it shipped) and its PDB are taken from it (release/symbol_store.py says where the
# module's PDB lies), and llvm-symbolizer reads the PDB through the module.
#
# Exit code 0 when every place is in a function, 1 when one is not (or its module is not in the
# zip, or the zip cannot be read), 2 on wrong usage.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

usage() {
    sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//' >&2
    exit 2
}
fail() {
    echo "symbolize: $*" >&2
    exit 1
}

[ $# -ge 2 ] || usage
zip=$1
shift
for place in "$@"; do
    [[ "$place" =~ ^[^/\\+]+\+0x[0-9a-fA-F]+$ ]] || usage
done
symbolizer=$(command -v llvm-symbolizer || command -v llvm-symbolizer-14) ||
    fail "llvm-symbolizer is not installed (tools/setup.sh win32 installs it)"
demangler=$(command -v c++filt || command -v llvm-cxxfilt) ||
    fail "c++filt is not installed (tools/setup.sh installs it with g++)"
[ -f "$zip" ] || fail "no zip $zip"

work=$(mktemp -d "${TMPDIR:-/tmp}/symbolize.XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 -m zipfile -e "$zip" "$work/store" 2>"$work/unzip.log" ||
    fail "cannot unpack $zip: $(cat "$work/unzip.log")"

# prepare MODULE: lays the module and its PDB out side by side, where llvm-symbolizer looks for
# the PDB, and prints the module's path there.
prepare() {
    local module=$1 entry="" folder files
    for folder in "$work/store"/*/; do
        folder=$(basename "$folder")
        [ "${folder,,}" != "${module,,}" ] || entry=$folder
    done
    files=("$work/store/$entry"/*/"$entry")
    if [ -z "$entry" ] || ! [ -f "${files[0]}" ]; then
        echo "the zip holds no $module" >&2
        return 1
    elif [ ${#files[@]} -gt 1 ]; then
        echo "the zip holds ${#files[@]} builds of $entry: give the debug zip of one release" >&2
        return 1
    fi
    local pdb side=$work/side/$entry
    pdb=$(python3 "$root/release/symbol_store.py" pdb-path "${files[0]}") || return 1
    [ -f "$work/store/$pdb" ] || {
        echo "the zip holds no ${pdb%%/*} with the GUID and age that $entry names (${pdb#*/})" >&2
        return 1
    }
    mkdir -p "$side"
    cp "${files[0]}" "$side/$entry"
    cp "$work/store/$pdb" "$side/${pdb##*/}"
    echo "$side/$entry"
}

status=0
for place in "$@"; do
    module=${place%+*}
    offset=${place##*+}
    echo "$place"
    if ! file=$(prepare "$module" 2>"$work/prepare.log"); then
        echo "  not found: $(cat "$work/prepare.log")"
        status=1
        continue
    fi
    # One line per function, the innermost first: "NAME at FILE:LINE", then " (inlined by) ...".
    # The PDB names files as Windows does, with backslashes.
    lines=$("$symbolizer" --obj="$file" --relative-address --inlines --pretty-print \
        --output-style=GNU "$offset" | sed '/^$/d' | "$demangler")
    if [[ "$lines" == "??"* ]]; then
        echo "  not found: $offset lies in no function of ${file##*/}"
        status=1
        continue
    fi
    while IFS= read -r line; do
        at=${line##* at }
        echo "  ${line% at *} at ${at//\\//}"
    done <<<"$lines"
done
exit "$status"
