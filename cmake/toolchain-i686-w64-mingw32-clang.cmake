# Cross build for 32-bit Windows with clang and lld on MinGW-w64: the build that makes the
# release (the win32 preset).
#
# GCC cannot write CodeView, the debug information that Windows debuggers read; clang writes it
# (-gcodeview) and lld links it into one PDB per module, beside the module (--pdb=). Everything
# else is the GCC toolchain's, which this file includes first (toolchain-i686-w64-mingw32.cmake,
# the one the SDK installs for component authors): the target, Debian's MinGW-w64 headers and
# libraries, GCC's own C++ library and runtime (libstdc++, libgcc and its unwinder) of the posix
# thread model, linked in statically with winpthread, GNU binutils, and Wine for the programs.
# So a module built here links the same libraries as one built by GCC, and the libraries that the
# SDK installs from this build serve an author who builds with GCC.
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-i686-w64-mingw32.cmake)

# GCC's runtime folder (libgcc, libstdc++, their headers, crtbegin.o), as the GCC driver names it.
# clang's MinGW driver does not find it by itself: Debian names it after the thread model
# (12-posix), which clang does not read as a GCC version.
execute_process(COMMAND ${KOVA_MINGW_TRIPLE}-g++-posix -print-libgcc-file-name
    OUTPUT_VARIABLE KOVA_MINGW_LIBGCC OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT EXISTS "${KOVA_MINGW_LIBGCC}")
    message(FATAL_ERROR "${KOVA_MINGW_TRIPLE}-g++-posix does not name its libgcc: the clang "
                        "build takes GCC's runtime from there (tools/setup.sh win32 installs it)")
endif()
get_filename_component(KOVA_MINGW_GCC_DIR "${KOVA_MINGW_LIBGCC}" DIRECTORY)
set(cxx_headers ${KOVA_MINGW_GCC_DIR}/include/c++)

find_program(KOVA_CLANG NAMES clang clang-14 REQUIRED)
find_program(KOVA_CLANGXX NAMES clang++ clang++-14 REQUIRED)
set(CMAKE_C_COMPILER ${KOVA_CLANG})
set(CMAKE_CXX_COMPILER ${KOVA_CLANGXX})
set(CMAKE_C_COMPILER_TARGET ${KOVA_MINGW_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${KOVA_MINGW_TRIPLE})
# GNU binutils, as GCC's build has them (the SDK's static library is GNU ar's).
foreach(tool AR RANLIB NM OBJCOPY)
    string(TOLOWER ${tool} name)
    set(CMAKE_${tool} ${KOVA_MINGW_TRIPLE}-${name} CACHE FILEPATH "")
endforeach()

# --sysroot: the MinGW-w64 headers and libraries, and none of the host's (/usr/include). GCC's C++
# headers stand in for clang's guess. -B: GCC's crtbegin.o and crtend.o, which register each
# module's unwind tables with libgcc's unwinder: with MinGW-w64's own, no exception is caught.
# -gcodeview: CodeView in place of DWARF, wherever -g asks for debug information.
set(flags "--sysroot=/usr/${KOVA_MINGW_TRIPLE} -B${KOVA_MINGW_GCC_DIR}")
set(CMAKE_C_FLAGS_INIT "${flags} -gcodeview")
set(CMAKE_CXX_FLAGS_INIT "${flags} -gcodeview -stdlib++-isystem ${cxx_headers} -stdlib++-isystem ${cxx_headers}/${KOVA_MINGW_TRIPLE} -stdlib++-isystem ${cxx_headers}/backward")

# lld, with GCC's runtime folder; libgcc's emulated thread-local storage, which libstdc++ of the
# posix thread model uses, needs winpthread (the GCC driver adds it by itself). --pdb= writes
# the PDB of each module beside it, named after it: Corvane.dll, Corvane.pdb. The compile flags
# come to the link line too, where clang would call -gcodeview unused.
foreach(kind EXE SHARED MODULE)
    string(APPEND CMAKE_${kind}_LINKER_FLAGS_INIT " ${flags} -fuse-ld=lld -L${KOVA_MINGW_GCC_DIR}"
           " -lpthread -Wl,--pdb= -Wno-unused-command-line-argument")
endforeach()
