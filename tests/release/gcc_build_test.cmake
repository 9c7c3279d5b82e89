# A build of the project by GCC, with the SDK's toolchain file, as an author might make one: it
# configures, with a warning that it makes no release, and has no release target. Run with
# cmake -P and:
#   -DSOURCE_DIR=<the source folder> -DDIR=<the test's folder> -DGENERATOR=<a CMake generator>
file(REMOVE_RECURSE "${DIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${DIR}" -G "${GENERATOR}"
                        --toolchain "${SOURCE_DIR}/cmake/toolchain-i686-w64-mingw32.cmake"
                        -DKOVA_WERROR=ON
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the GCC build does not configure (exit ${status}):\n${out}\n${err}")
endif()
string(REGEX REPLACE "\n *" " " warnings "${err}")
if(NOT warnings MATCHES "No Windows release in this build: it is built by clang and lld")
    message(FATAL_ERROR "the GCC build does not warn that it makes no release:\n${err}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${DIR}" --target help
    RESULT_VARIABLE status OUTPUT_VARIABLE targets)
if(NOT status EQUAL 0 OR NOT targets MATCHES "\nkova_string: " OR targets MATCHES "\nrelease_(epoch|files): ")
    message(FATAL_ERROR "the GCC build's targets are not the project's without the release "
                        "(exit ${status}):\n${targets}")
endif()
file(REMOVE_RECURSE "${DIR}")
