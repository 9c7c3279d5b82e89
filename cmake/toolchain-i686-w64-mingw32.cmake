# Cross build for 32-bit Windows with MinGW-w64 (Debian's g++-mingw-w64-i686).
#
# The -posix compiler variants give the C++ library its threads (GoogleTest needs them). The
# GCC runtime, the C++ library and winpthread are linked statically into every module, so that
# the DLLs import nothing but each other and system DLLs. Programs built here run under Wine.
#
# The SDK installs this file for component authors. The project's own Win32 build, the
# release's, uses clang and lld on the same MinGW-w64 for the PDBs it ships
# (toolchain-i686-w64-mingw32-clang.cmake, which includes this file).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(KOVA_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${KOVA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KOVA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KOVA_MINGW_TRIPLE}-windres)
set(CMAKE_OBJDUMP ${KOVA_MINGW_TRIPLE}-objdump CACHE FILEPATH "")
set(CMAKE_STRIP ${KOVA_MINGW_TRIPLE}-strip CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${KOVA_MINGW_TRIPLE})
# Installed with the SDK, in <prefix>/lib/cmake/KovaScriptHelper/, this file makes <prefix> a
# root of the Windows side too, so that find_package(KovaScriptHelper) finds the package there:
# with the package mode ONLY below, CMAKE_PREFIX_PATH is not searched.
get_filename_component(KOVA_SDK_PREFIX ${CMAKE_CURRENT_LIST_DIR}/../../.. ABSOLUTE)
if(EXISTS ${KOVA_SDK_PREFIX}/lib/cmake/KovaScriptHelper/KovaScriptHelperConfig.cmake)
    list(APPEND CMAKE_FIND_ROOT_PATH ${KOVA_SDK_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -static makes the linker take libgcc, libstdc++ and libwinpthread from their archives; import
# libraries (the system's and kova_string's) are archives too and still link as imports.
foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT "-static")
endforeach()

# Programs run under Wine through cmake/wine-run.sh, which also outlasts a crash of Wine itself.
find_program(KOVA_WINE wine)
if(KOVA_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
endif()
