# The build's options, and the compiler settings of the project's own targets.
#
# Settings go on the targets this project defines (kova_project_target, kova_library_target),
# never on the directory: third-party code built alongside (GoogleTest for the Win32 tests) keeps
# its own, and so does a project that builds ours as part of its own tree.

option(KOVA_BUILD_TESTS "Build the test suite" ON)
option(KOVA_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(KOVA_FUZZ "Link the fuzz targets with libFuzzer (needs clang); without it they replay their corpora as tests" OFF)
# Off by default, so that a newer compiler's new warnings do not break someone else's build; the
# presets and CI turn it on.
option(KOVA_WERROR "Treat compiler warnings as errors" OFF)

# The warnings of the project's own code, as one list: kova_project_target applies it, and the
# MSVC-ABI host (tests/win32), which is compiled by a command of its own, passes it on.
set(KOVA_WARNING_FLAGS -Wall -Wextra -Wpedantic)
if(KOVA_WERROR)
    list(APPEND KOVA_WARNING_FLAGS -Werror)
endif()

# The sanitizers are a mode of the whole build: every object, third-party ones included, is
# instrumented the same way. KOVA_SANITIZE_FLAGS hands them on to a build of its own (the SDK
# consumer test, tests/sdk).
set(KOVA_SANITIZE_FLAGS)
if(KOVA_SANITIZE)
    set(KOVA_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all
                            -fno-omit-frame-pointer)
    add_compile_options(${KOVA_SANITIZE_FLAGS})
    add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

# Any target of the project's own: its warnings, and no run-time type information, which nothing
# here relies on. Natively, calls into other shared objects (libkova_string.so, the C library) go
# through the global offset table directly rather than through a PLT stub: one jump less on every
# call, and a module whose string library lacks a function it calls fails to load, as on Windows,
# rather than at the first call. The Windows build calls DLLs through their import entries anyway.
function(kova_project_target target)
    target_compile_options(${target} PRIVATE ${KOVA_WARNING_FLAGS} -fno-rtti)
    if(NOT WIN32)
        target_compile_options(${target} PRIVATE -fno-plt)
    endif()
endfunction()

# The library code proper: as above, no exceptions, and only the symbols a module means to export.
function(kova_library_target target)
    kova_project_target(${target})
    target_compile_options(${target} PRIVATE -fno-exceptions)
    set_target_properties(${target} PROPERTIES
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
endfunction()
