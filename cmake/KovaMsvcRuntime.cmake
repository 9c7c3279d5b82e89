# The C and C++ runtime of every Microsoft-ABI module the package builds: the static one, /MT
# (/MTd for Debug), since a facility's folders cannot be relied on to hold the VC++
# redistributable (vcruntime140.dll, msvcp140.dll). kova_add_component gives it to each
# component module, KovaFromSources.cmake to kova_string.dll and the helper. Installed with the
# KovaScriptHelper package; CMake honours it under policy CMP0091 (cmake_minimum_required 3.15
# or later), which KovaFromSources.cmake requires.
#
#   kova_msvc_static_runtime(<target>...)
include_guard(GLOBAL)

function(kova_msvc_static_runtime)
    set_target_properties(${ARGN} PROPERTIES
        MSVC_RUNTIME_LIBRARY "MultiThreaded$<$<CONFIG:Debug>:Debug>")
endfunction()
