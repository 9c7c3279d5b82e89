# kova_add_session_test names a missing session, trace or answer table when the component's
# project is configured, rather than leaving a test that fails after the build. A small project
# (no compiler: kova-host and the component are imported targets) calls it from a folder of its
# own, with its files relative to that folder, and is configured once for each case: every file
# there, each argument's file missing in turn, and a folder in place of a file. The top folder
# holds a decoy of the second table, which must not be taken for the calling folder's. Run with
# cmake -P and:
#   -DMODULE=<cmake/KovaSessionTest.cmake> -DWORK=<a folder for the project, emptied first>
#   -DGENERATOR=<the generator> [-DMAKE_PROGRAM=<its build program>]
cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
set(source "${WORK}/project")
file(WRITE "${source}/CMakeLists.txt" "cmake_minimum_required(VERSION 3.25)
project(session_files LANGUAGES NONE)
enable_testing()
include(\"${MODULE}\")
add_executable(Kova::kova-host IMPORTED)
set_target_properties(Kova::kova-host PROPERTIES IMPORTED_LOCATION \"${CMAKE_COMMAND}\")
add_library(component MODULE IMPORTED)
set_target_properties(component PROPERTIES IMPORTED_LOCATION \"${WORK}/component.so\")
add_subdirectory(component)
")
file(WRITE "${source}/component/CMakeLists.txt" "kova_add_session_test(component_summary
    COMPONENT component SESSION tests/summary.session EXPECTED tests/summary.trace
    ANSWERS tests/controls.table tests/more.table)
")
file(WRITE "${source}/tests/more.table" "# the decoy\n")

set(files tests/summary.session tests/summary.trace tests/controls.table tests/more.table)
# Each case: what is taken away (or "none"), and the message that must name it.
set(cases
    "none|"
    "tests/summary.session|SESSION tests/summary.session: no such file"
    "tests/summary.trace|EXPECTED tests/summary.trace: no such file"
    "tests/more.table|ANSWERS tests/more.table: no such file"
    "tests/controls.table/|ANSWERS tests/controls.table: is a folder, not a file")
set(problems)
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 missing)
    list(GET case 1 expected)
    file(REMOVE_RECURSE "${source}/component/tests" "${WORK}/build")
    foreach(file IN LISTS files)
        if(missing STREQUAL "${file}/")
            file(MAKE_DIRECTORY "${source}/component/${file}")
        elseif(NOT missing STREQUAL file)
            file(WRITE "${source}/component/${file}" "# ${file}\n")
        endif()
    endforeach()
    set(make_program)
    if(MAKE_PROGRAM)
        set(make_program "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}")
    endif()
    execute_process(COMMAND "${CMAKE_COMMAND}" -S "${source}" -B "${WORK}/build" -G "${GENERATOR}"
                            ${make_program}
        OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
    string(REGEX REPLACE "[ \t\r\n]+" " " said "${err}")
    if(missing STREQUAL "none")
        if(NOT status EQUAL 0)
            list(APPEND problems "with every file there, the configuration failed:\n${err}")
        endif()
    elseif(status EQUAL 0)
        list(APPEND problems "without ${missing}, the configuration passed")
    else()
        string(FIND "${said}" "kova_add_session_test(component_summary): ${expected}" at)
        if(at EQUAL -1)
            list(APPEND problems "without ${missing}, the message does not say '${expected}':\n${err}")
        endif()
    endif()
endforeach()
if(problems)
    string(REPLACE ";" "\n" shown "${problems}")
    message(FATAL_ERROR "${shown}")
endif()
list(LENGTH cases count)
message(STATUS "kova_add_session_test: ${count} cases, each as expected")
