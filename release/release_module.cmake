# kova_release_module(<target> STAGE <folder> STORE <folder> STAMPS <variable>)
#   Makes the file of <target> that ships, <STAGE>/<its file name>: the module stripped, with
#   the release's time in its PE header (strip_module.cmake). Then lays that file out with the
#   target's PDB in the symbol store <STORE> (symbol_store.py). The release does so with
#   Corvane.dll, kova_string.dll and kova-host.exe (release/CMakeLists.txt), and the test of
#   reading a crash back (tests/win32) with a component of its own. Appends to <variable> the
#   shipped file and a stamp that stands for the two folders in the store, whose names come from
#   the module's bytes: a target made to depend on them makes both.
# Included by release/CMakeLists.txt, whose target release_epoch writes the release's time.
find_package(Python3 COMPONENTS Interpreter REQUIRED)

function(kova_release_module target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "STAGE;STORE;STAMPS" "")
    set(release ${PROJECT_SOURCE_DIR}/release)
    set(epoch_file ${PROJECT_BINARY_DIR}/release/source_date_epoch.txt)
    # The names are known at configure time: Corvane.dll, kova_string.dll, kova-host.exe.
    get_target_property(kind ${target} TYPE)
    get_target_property(base ${target} OUTPUT_NAME)
    if(NOT base)
        set(base ${target})
    endif()
    if(kind STREQUAL "EXECUTABLE")
        set(name ${base}.exe)
    else()
        set(name ${base}.dll)
    endif()
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/stored/${name})
    add_custom_command(OUTPUT ${arg_STAGE}/${name} ${stamp}
        COMMAND ${CMAKE_COMMAND} -DOBJCOPY=${CMAKE_OBJCOPY} -DMODULE=$<TARGET_FILE:${target}>
                -DSTRIPPED=${arg_STAGE}/${name} -DEPOCH_FILE=${epoch_file}
                -P ${release}/strip_module.cmake
        COMMAND ${Python3_EXECUTABLE} ${release}/symbol_store.py add ${arg_STORE}
                ${arg_STAGE}/${name} $<TARGET_FILE_DIR:${target}>/${base}.pdb
        COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
        DEPENDS ${target} ${epoch_file} ${release}/strip_module.cmake ${release}/symbol_store.py
        COMMENT "Stripping ${name} for the release, and storing it with its PDB")
    set(${arg_STAMPS} ${${arg_STAMPS}} ${arg_STAGE}/${name} ${stamp} PARENT_SCOPE)
endfunction()
