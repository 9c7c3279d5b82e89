# kova_release_module(<target> STAGE <folder> STORE <folder> EPOCH_FILE <file>
#                     SHIPPED <variable> STAMPS <variable>)
#   Makes the file of <target> that ships, <STAGE>/<its file name>: the module stripped, with
#   the release's time, read from <EPOCH_FILE>, in its PE header (strip_module.cmake). Then lays
#   that file out with the target's PDB in the symbol store <STORE> (symbol_store.py). The
#   release does so with Corvane.dll, kova_string.dll and kova-host.exe (release/CMakeLists.txt),
#   and the test of reading a crash back (tests/win32) with a component of its own. Sets
#   <SHIPPED> to the shipped file's path, and appends to <STAMPS> that file and a stamp that
#   stands for the two folders in the store, whose names come from the module's bytes: a target
#   made to depend on them makes both.
# Included by release/CMakeLists.txt, whose target release_epoch writes the release's time into
# the file that its property KOVA_EPOCH_FILE names.
find_package(Python3 COMPONENTS Interpreter REQUIRED)

function(kova_release_module target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "STAGE;STORE;EPOCH_FILE;SHIPPED;STAMPS" "")
    set(release ${PROJECT_SOURCE_DIR}/release)
    # The file name is needed at configure time, as an output of the command below, where
    # $<TARGET_FILE_NAME> cannot stand: made as CMake makes it, from the target's OUTPUT_NAME,
    # PREFIX and SUFFIX or the platform's (Corvane.dll, kova_string.dll, kova-host.exe).
    get_target_property(kind ${target} TYPE)
    if(kind STREQUAL "EXECUTABLE")
        set(platform EXECUTABLE)
    elseif(kind STREQUAL "MODULE_LIBRARY")
        set(platform SHARED_MODULE)
    else()
        set(platform SHARED_LIBRARY)
    endif()
    set(name)
    foreach(part PREFIX OUTPUT_NAME SUFFIX)
        get_target_property(value ${target} ${part})
        if(NOT value AND NOT value STREQUAL "")
            if(part STREQUAL "OUTPUT_NAME")
                set(value ${target})
            elseif(part STREQUAL "PREFIX" AND platform STREQUAL "EXECUTABLE")
                set(value "")
            else()
                set(value "${CMAKE_${platform}_${part}}")
            endif()
        endif()
        string(APPEND name "${value}")
    endforeach()
    set(shipped ${arg_STAGE}/${name})
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/stored/${name})
    add_custom_command(OUTPUT ${shipped} ${stamp}
        COMMAND ${CMAKE_COMMAND} -DOBJCOPY=${CMAKE_OBJCOPY} -DMODULE=$<TARGET_FILE:${target}>
                -DSTRIPPED=${shipped} -DEPOCH_FILE=${arg_EPOCH_FILE}
                -P ${release}/strip_module.cmake
        COMMAND ${Python3_EXECUTABLE} ${release}/symbol_store.py add ${arg_STORE} ${shipped}
                $<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_BASE_NAME:${target}>.pdb
        COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
        DEPENDS ${target} ${arg_EPOCH_FILE} ${release}/strip_module.cmake
                ${release}/symbol_store.py
        COMMENT "Stripping ${name} for the release, and storing it with its PDB")
    set(${arg_SHIPPED} ${shipped} PARENT_SCOPE)
    set(${arg_STAMPS} ${${arg_STAMPS}} ${shipped} ${stamp} PARENT_SCOPE)
endfunction()
