# The first step of the SDK consumer test: a fresh install of the build, moved after installing,
# and a copy of the example component out of the source tree. Run with cmake -P and:
#   -DBUILD_DIR=<this build> -DWORK=<the test's folder, emptied first> -DPREFIX=<where the SDK
#   ends up> -DEXAMPLE=<examples/alarm_panel> -DSOURCE=<where its copy goes>
#   -DFORBIDDEN=<paths no installed CMake file may name, a list>
file(REMOVE_RECURSE "${WORK}")
set(installed "${WORK}/installed")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${installed}"
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install failed:\n${out}\n${err}")
endif()
# Installed somewhere and used somewhere else: anything that named the install folder breaks.
file(RENAME "${installed}" "${PREFIX}")

file(GLOB_RECURSE package_files "${PREFIX}/lib/cmake/*")
foreach(file IN LISTS package_files)
    file(READ "${file}" text)
    foreach(path IN LISTS FORBIDDEN)
        string(FIND "${text}" "${path}" at)
        if(NOT at EQUAL -1)
            message(FATAL_ERROR "${file} names ${path}: the package is not relocatable")
        endif()
    endforeach()
endforeach()

file(COPY "${EXAMPLE}/" DESTINATION "${SOURCE}")
file(GLOB_RECURSE listing RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT listing)
string(REPLACE ";" "\n  " listing "${listing}")
message(STATUS "installed:\n  ${listing}")
