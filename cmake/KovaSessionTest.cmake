# Tests of a component as the host meets it: kova-host runs a session script on the module and
# its trace must be the expected one. Installed with the KovaScriptHelper package.
#
#   kova_add_session_test(<test> COMPONENT <target> SESSION <file> EXPECTED <file>
#                         [ANSWERS <file>...] [RC <exit code>])
#       The CTest test <test>: `kova-host --module <the target's module> [--answers <file>]...
#       <session>`, run in the module's folder (under CMAKE_CROSSCOMPILING_EMULATOR for a
#       Windows module), must exit with RC (default 0: no contract breach) and print exactly the
#       trace in EXPECTED; a trace that differs is kept as <test>.trace in the build folder, for
#       a diff. Relative file names are taken from the current source folder. Each of these
#       files must exist when the project is configured: a missing one fails the configuration,
#       naming the argument and the file. A cross build without an emulator gets no test.

include_guard(GLOBAL)
set(KOVA_RUN_HOST_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/run_kova_host.cmake)

function(kova_add_session_test name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "COMPONENT;SESSION;EXPECTED;RC" "ANSWERS")
    foreach(required COMPONENT SESSION EXPECTED)
        if(NOT arg_${required})
            message(FATAL_ERROR "kova_add_session_test: ${required} is required")
        endif()
    endforeach()
    if(arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "kova_add_session_test: unknown arguments ${arg_UNPARSED_ARGUMENTS}")
    endif()
    # A missing file is named now, rather than by a failing test after the build.
    foreach(argument SESSION EXPECTED ANSWERS)
        foreach(file IN LISTS arg_${argument})
            get_filename_component(path ${file} ABSOLUTE)
            if(IS_DIRECTORY "${path}")
                set(problem "is a folder, not a file (${path})")
            elseif(NOT EXISTS "${path}")
                set(problem "no such file (${path})")
            else()
                continue()
            endif()
            if(argument STREQUAL "EXPECTED")
                string(APPEND problem "; write the trace once with kova-host --module MODULE "
                                      "[--answers FILE]... SESSION > ${file}, and read it")
            endif()
            message(FATAL_ERROR "kova_add_session_test(${name}): ${argument} ${file}: ${problem}")
        endforeach()
    endforeach()
    if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
        message(STATUS "kova_add_session_test(${name}): no CMAKE_CROSSCOMPILING_EMULATOR to run "
                       "kova-host with, so no test")
        return()
    endif()
    if("${arg_RC}" STREQUAL "")
        set(arg_RC 0)
    endif()
    set(host_args --module $<TARGET_FILE:${arg_COMPONENT}>)
    foreach(table IN LISTS arg_ANSWERS)
        get_filename_component(table ${table} ABSOLUTE)
        list(APPEND host_args --answers ${table})
    endforeach()
    get_filename_component(session ${arg_SESSION} ABSOLUTE)
    get_filename_component(expected ${arg_EXPECTED} ABSOLUTE)
    set(command ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:Kova::kova-host> ${host_args}
        ${session})
    add_test(NAME ${name}
        COMMAND ${CMAKE_COMMAND}
            "-DCOMMAND=${command}"
            -DWORKDIR=$<TARGET_FILE_DIR:${arg_COMPONENT}>
            -DEXPECT_RC=${arg_RC}
            -DEXPECT_OUTPUT=${expected}
            -DACTUAL=${CMAKE_CURRENT_BINARY_DIR}/${name}.trace
            -P ${KOVA_RUN_HOST_SCRIPT})
endfunction()
