# The stand-in toolchain's flags (tests/msvc/clang-cl-toolchain.cmake.in), read by CMake after
# its own defaults for MSVC, for every language:
# - /EHs-c- rather than CMake's /EHsc: C++ exceptions want the frame handler of vcruntime,
#   which is not here; /GS- likewise for the stack cookie's functions.
# - /Zl and /NODEFAULTLIB: the objects name no runtime library (/MT would name libcmt.lib),
#   and every module links the stand-in's runtime and import libraries instead.
# - Wine's headers are told to declare msvcrt.dll's C runtime (_MSVCR_VER=0), whose snprintf is
#   an inline function over _vsnprintf; the inline Interlocked*64 functions of its i386 winnt.h
#   take names of their own, since clang-cl knows theirs as built-ins.
# - libc++'s headers are told there is no vcruntime, and no DLL of libc++ to import from.
foreach(name And64 CompareExchangePointer ExchangeAdd64 ExchangePointer Increment64 Decrement64
             Or64 Xor64)
    string(APPEND kova_standin_defines " -D_Interlocked${name}=kova_wine_Interlocked${name}")
endforeach()
string(APPEND kova_standin_defines
    " -D_MSVCR_VER=0 -D_LIBCPP_NO_VCRUNTIME -D_LIBCPP_DISABLE_VISIBILITY_ANNOTATIONS")
foreach(lang C CXX)
    string(REPLACE "/EHsc" "/EHs-c-" CMAKE_${lang}_FLAGS_INIT "${CMAKE_${lang}_FLAGS_INIT}")
    string(APPEND CMAKE_${lang}_FLAGS_INIT " /GS- /Zl${kova_standin_defines}")
    list(JOIN KOVA_STANDIN_RUNTIME_LIBRARIES " " CMAKE_${lang}_STANDARD_LIBRARIES_INIT)
endforeach()
foreach(kind EXE SHARED MODULE)
    if(NOT CMAKE_${kind}_LINKER_FLAGS_INIT MATCHES "/NODEFAULTLIB")
        string(APPEND CMAKE_${kind}_LINKER_FLAGS_INIT " /NODEFAULTLIB")
    endif()
endforeach()
# The resource compiler finds winver.h among Wine's Windows headers.
list(GET KOVA_STANDIN_INCLUDE_DIRECTORIES 2 kova_standin_windows)
set(CMAKE_RC_FLAGS_INIT "-I \"${kova_standin_windows}\"")
