# cmake/relative-paths.sh, the clang build's compiler launcher, from the build folder (where
# Ninja runs every compile) and from a folder below it (where the Makefile generators run a
# target's compiles): the compile finds its source and writes its object, which names the source
# by its path in the repository and holds neither the source folder's path nor the build
# folder's, in __FILE__, the debug information or the command line that clang records. Run with
# cmake -P and:
#   -DLAUNCHER=<cmake/relative-paths.sh> -DSOURCE_DIR=<the source folder>
#   -DBUILD_DIR=<the build folder> -DCOMPILER=<clang++> -DTARGET=<its target triple>
#   -DPROBE=<relative_paths_probe.cpp> -DDIR=<the test's folder, in the build folder>
file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}")
file(RELATIVE_PATH probe_path "${SOURCE_DIR}" "${PROBE}")
foreach(folder "${BUILD_DIR}" "${DIR}/a/target")
    file(MAKE_DIRECTORY "${folder}")
    set(object "${DIR}/probe.obj")
    file(REMOVE "${object}")
    execute_process(COMMAND bash "${LAUNCHER}" "${SOURCE_DIR}" "${BUILD_DIR}" "${COMPILER}"
                            --target=${TARGET} -g -gcodeview -c "${PROBE}" -o "${object}"
        WORKING_DIRECTORY "${folder}" RESULT_VARIABLE status ERROR_VARIABLE errors)
    if(NOT status EQUAL 0 OR NOT EXISTS "${object}")
        message(FATAL_ERROR "compiling through relative-paths.sh in ${folder} failed "
                            "(exit ${status}):\n${errors}")
    endif()
    file(STRINGS "${object}" named REGEX "${probe_path}")
    file(STRINGS "${object}" absolute REGEX "${SOURCE_DIR}|${BUILD_DIR}")
    if(NOT named OR absolute)
        message(FATAL_ERROR "the object compiled in ${folder} does not name ${probe_path}, or "
                            "names the source or build folder: ${absolute}")
    endif()
endforeach()
