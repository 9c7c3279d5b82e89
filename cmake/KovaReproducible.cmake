# The Windows build, which makes the release, gives the same bytes wherever and whenever it runs:
# - no build path in the objects: the source folder is left out of the paths in the debug
#   information and in __FILE__, and the folder a compile runs in reads "." (so a debugger
#   started in the source folder finds the sources). With clang each compile runs through
#   cmake/relative-paths.sh, which does the same for the compiler's command line, a part of
#   its CodeView, and then through the launcher given as CMAKE_CXX_COMPILER_LAUNCHER, if any
#   (-DCMAKE_CXX_COMPILER_LAUNCHER=ccache);
# - no link time in the modules' PE headers (TimeDateStamp 0). The release's stripped modules
#   get the commit's time instead (release/strip_module.cmake);
# - with clang and lld, each module's debug directory names its PDB by file name alone
#   (Corvane.pdb), not by the path it was written to (/pdbaltpath:%_PDB%); the PDB's paths are
#   relative to "." rather than to the folder lld ran in, which it would otherwise put before
#   each relative path (/pdbsourcepath:.); the PDB's GUID is a hash of the module's bytes
#   (lld makes it so by itself).
if(WIN32)
    add_link_options(LINKER:--no-insert-timestamp)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        set(CMAKE_CXX_COMPILER_LAUNCHER
            ${CMAKE_CURRENT_LIST_DIR}/relative-paths.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}
            ${CMAKE_CXX_COMPILER_LAUNCHER})
        add_link_options(LINKER:--Xlink=-pdbaltpath:%_PDB% LINKER:--Xlink=-pdbsourcepath:.)
    else()
        add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=
                            -ffile-prefix-map=${CMAKE_BINARY_DIR}=.)
    endif()
endif()
