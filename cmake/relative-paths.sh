#!/usr/bin/env bash
# Runs a compiler with the paths of the source and build folders in its arguments made relative
# to the folder the compile runs in, as ccache's base_dir does (the compiler launcher of the clang
# build, cmake/KovaReproducible.cmake):
#   relative-paths.sh SOURCE-DIR BUILD-DIR COMMAND ARGUMENT...
# COMMAND is the compiler, or a launcher of its own before it (ccache clang++ ...). Ninja runs
# every compile in BUILD-DIR, the Makefile generators in each target's folder below it: from
# there SOURCE-DIR/x becomes the way to SOURCE-DIR and x (../../x from build/win32 under
# SOURCE-DIR), and BUILD-DIR/x the way to BUILD-DIR and x (x itself with Ninja). The compiler is
# told to name the source folder "" and the folder it runs in "." in what it writes: clang 14
# records its whole command line in the CodeView of every object (LF_BUILDINFO), which lld
# copies into the PDB, and has no option to leave it out. Only absolute paths of the system
# remain there, the same on every machine.
set -euo pipefail
source_dir=$1 build_dir=$2
shift 2
up=$(realpath --relative-to="$PWD" "$source_dir")
down=$(realpath --relative-to="$PWD" "$build_dir")/
[ "$down" != ./ ] || down=""
arguments=()
for argument in "$@"; do
    argument=${argument//"$build_dir/"/"$down"}
    argument=${argument//"$source_dir/"/"$up/"}
    arguments+=("$argument")
done
exec "${arguments[@]}" "-ffile-prefix-map=$up/=" -ffile-compilation-dir=.
