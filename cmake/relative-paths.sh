#!/usr/bin/env bash
# Runs a compiler with the paths of the source and build folders in its arguments made relative
# to the build folder, as ccache's base_dir does (the compiler launcher of the clang build,
# cmake/KovaReproducible.cmake):
#   relative-paths.sh SOURCE-DIR BUILD-DIR COMPILER ARGUMENT...
# It runs in BUILD-DIR, where the build runs every compile. SOURCE-DIR/x becomes ../../x (the
# way from BUILD-DIR to SOURCE-DIR) and BUILD-DIR/x becomes x, and the compiler is told to name
# the source folder "" and the build folder "." in what it writes: clang 14 records its whole
# command line in the CodeView of every object (LF_BUILDINFO), which lld copies into the PDB,
# and has no option to leave it out. Only absolute paths of the system remain there, the same
# on every machine.
set -euo pipefail
source_dir=$1 build_dir=$2
shift 2
up=$(realpath --relative-to="$build_dir" "$source_dir")
arguments=()
for argument in "$@"; do
    argument=${argument//"$build_dir/"/}
    argument=${argument//"$source_dir/"/"$up/"}
    arguments+=("$argument")
done
exec "${arguments[@]}" "-ffile-prefix-map=$up/=" -ffile-compilation-dir=.
