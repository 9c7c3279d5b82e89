# The Windows build, which makes the release, gives the same bytes wherever and whenever it runs:
# - no build path in the objects: the source folder is left out of the paths in the debug
#   information and in __FILE__, and the build folder reads "." (so a debugger started in the
#   source folder finds the sources);
# - no link time in the modules' PE headers (TimeDateStamp 0). The release's stripped modules
#   get the commit's time instead (release/strip_module.cmake).
if(WIN32)
    add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/= -ffile-prefix-map=${CMAKE_BINARY_DIR}=.)
    add_link_options(LINKER:--no-insert-timestamp)
endif()
