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
# Files are named relative to the source folder of the commit the release was built from. The
# PDB knows the functions of our code; of the C and C++ runtime (GCC's, whose DWARF the release
# leaves out) it knows only the public symbols, so for a place with no line it prints the nearest
# symbol before it, which need not be the function there:
#   Corvane.dll+0x32d8
#     near __tlregdtor (no debug information here)
# A place outside the module's code (its headers, a section of data such as .rdata, past its end)
# is "not found", with where it lies, and so is one in code that the PDB names nothing for. The
# zip is a symbol store: the module (as it shipped) and its PDB are taken from it
# (release/symbol_store.py says where the module's PDB lies and which sections hold code), and
# llvm-symbolizer reads the PDB through the module.
#
# Exit code 0 when every place is in the module's code and named, by its function or by the
# nearest symbol, 1 when one is not (or its module is not in the zip, or the zip cannot be read),
# 2 on wrong usage.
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
    # Past the code, llvm-symbolizer still names the nearest symbol before the place.
    if ! (cd "${file%/*}" && python3 "$root/release/symbol_store.py" code-section "${file##*/}" \
        "$offset") >/dev/null 2>"$work/section.log"; then
        echo "  not found: $(sed 's/^symbol_store.py: //' "$work/section.log")"
        status=1
        continue
    fi
    # One line per function, the innermost first: "NAME at FILE:LINE", then " (inlined by) ...".
    # The PDB names files as Windows does, with backslashes. Where it knows no function the name
    # is empty (or "??"), and where it knows no line the nearest public symbol comes "at ??:0".
    lines=$("$symbolizer" --obj="$file" --relative-address --inlines --pretty-print \
        --output-style=GNU "$offset" | sed '/^$/d' | "$demangler")
    name=${lines%%$'\n'*}
    name=${name% at *}
    if [ -z "$name" ] || [ "$name" = "??" ]; then
        echo "  not found: the PDB names nothing at $offset of ${file##*/}"
        status=1
        continue
    elif [[ "${lines%%$'\n'*}" == *" at ??:"* ]]; then
        echo "  near $name (no debug information here)"
        continue
    fi
    while IFS= read -r line; do
        at=${line##* at }
        echo "  ${line% at *} at ${at//\\//}"
    done <<<"$lines"
done
exit "$status"
