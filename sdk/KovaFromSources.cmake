# Kova::string and Kova::script_helper for a Microsoft-ABI compiler (cl.exe, or clang-cl; CMake's
# MSVC), built in the component's own project from the sources installed with the package.
# Included by KovaScriptHelperConfig.cmake, which sets KOVA_SDK_SOURCE_DIR (the sources),
# KOVA_SDK_INCLUDE_DIR (the headers) and KOVA_SDK_VERSION, and has defined Kova::interface.
#
# The libraries are compiled by the project's compiler with the project's flags
# (CMAKE_CXX_FLAGS and the rest), in its build folder, and land where its other targets do;
# kova_add_component copies kova_string.dll beside each module. On top of the project's flags:
# - KOVA_STRING_BUILDING for the string library, which exports its classes;
# - no exceptions (/EHs-c-) in the libraries' own code, which throws nothing, and no run-time type
#   information (/GR-), which the helper carries to its users as with GCC;
# - the static C runtime (/MT, /MTd for Debug) for both (KovaMsvcRuntime.cmake): a facility's
#   folders cannot be relied on to hold the VC++ redistributable (vcruntime140.dll,
#   msvcp140.dll). Each module then has a C runtime of its own (over the process heap since
#   Visual Studio 2012, with a debug heap of its own under /MTd), so a block must be freed by the
#   module that allocated it, which the string library allows for: every block it hands out, it
#   frees.
# - the helper's _purecall is taken into every module that links the helper (/INCLUDE), ahead of
#   the runtime's own.
include_guard(GLOBAL)

if(NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
    message(FATAL_ERROR "KovaScriptHelper builds 32-bit components: ${CMAKE_SIZEOF_VOID_P}-byte "
                        "pointers cannot meet the host")
endif()

# The runtime is chosen through MSVC_RUNTIME_LIBRARY, which CMake honours only under policy
# CMP0091; without it the /MD of CMake's default flags would stay.
cmake_policy(GET CMP0091 kova_runtime_policy)
if(NOT kova_runtime_policy STREQUAL "NEW")
    message(FATAL_ERROR "KovaScriptHelper links the static runtime (/MT) through "
                        "MSVC_RUNTIME_LIBRARY: the project needs policy CMP0091, which "
                        "cmake_minimum_required(VERSION 3.15) or later sets")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/KovaMsvcRuntime.cmake)
include(${KOVA_SDK_SOURCE_DIR}/strings/sources.cmake)
include(${KOVA_SDK_SOURCE_DIR}/helper/sources.cmake)
list(TRANSFORM KOVA_STRING_SOURCES PREPEND ${KOVA_SDK_SOURCE_DIR}/strings/)
list(TRANSFORM KOVA_SCRIPT_HELPER_SOURCES PREPEND ${KOVA_SDK_SOURCE_DIR}/helper/)
list(TRANSFORM KOVA_SCRIPT_HELPER_WIN32_SOURCES PREPEND ${KOVA_SDK_SOURCE_DIR}/helper/)

# The string library: kova_string.dll and its import library.
add_library(kova_string SHARED ${KOVA_STRING_SOURCES})
target_include_directories(kova_string PUBLIC ${KOVA_SDK_INCLUDE_DIR})
target_compile_definitions(kova_string PRIVATE KOVA_STRING_BUILDING)
target_compile_options(kova_string PRIVATE /EHs-c- /GR-)
set_target_properties(kova_string PROPERTIES PREFIX "" OUTPUT_NAME kova_string)
kova_msvc_static_runtime(kova_string)
kova_version_resource(TARGET kova_string NAME kova_string VERSION ${KOVA_SDK_VERSION}
    DESCRIPTION "${KOVA_STRING_DESCRIPTION}" PRODUCT "${KOVA_STRING_PRODUCT}")
add_library(Kova::string ALIAS kova_string)

# The helper: a static library, linked into each component module.
add_library(kova_script_helper STATIC ${KOVA_SCRIPT_HELPER_SOURCES}
    ${KOVA_SCRIPT_HELPER_WIN32_SOURCES})
target_include_directories(kova_script_helper PRIVATE ${KOVA_SDK_SOURCE_DIR}/helper)
target_link_libraries(kova_script_helper PUBLIC Kova::interface kova_string)
target_compile_options(kova_script_helper PRIVATE /EHs-c- PUBLIC /GR-)
# The C name of _purecall on 32-bit Windows carries a leading underscore.
target_link_options(kova_script_helper INTERFACE /INCLUDE:__purecall)
kova_msvc_static_runtime(kova_script_helper)
add_library(Kova::script_helper ALIAS kova_script_helper)
