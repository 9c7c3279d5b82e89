# Makes the release with CPack in a folder of its own and checks it the way an integrator meets
# it. Run with cmake -P and:
#   -DCPACK=<cpack> -DCONFIG=<CPackConfig.cmake> -DVERSION=<four-part version>
#   -DOBJDUMP=<objdump> -DEMULATOR=<what runs a Win32 program> -DDIR=<the test's folder>
# Checked: the two zips and their checksums; the release zip holds exactly the component
# folder, with stripped modules that name their debug files, and the debug zip exactly those;
# the unpacked kova-host.exe passes validate and inspect on the unpacked Corvane.dll; packing
# again gives the same bytes.
set(problems)
# A function, not a macro: a macro would read its text again as CMake code, and a path of
# Wine's with backslashes in it would then be taken for escapes.
function(problem text)
    set(problems ${problems} "${text}" PARENT_SCOPE)
endfunction()

function(pack into)
    file(REMOVE_RECURSE "${into}")
    execute_process(COMMAND "${CPACK}" --config "${CONFIG}" -B "${into}"
        OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "cpack failed:\n${out}\n${err}")
    endif()
endfunction()

function(unpack zip into)
    file(REMOVE_RECURSE "${into}")
    file(MAKE_DIRECTORY "${into}")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${zip}" WORKING_DIRECTORY "${into}"
        RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "cannot unpack ${zip}")
    endif()
endfunction()

set(release "Corvane-${VERSION}-win32")
pack("${DIR}/package")
foreach(zip "${release}.zip" "${release}-debug.zip")
    set(path "${DIR}/package/${zip}")
    if(NOT EXISTS "${path}" OR NOT EXISTS "${path}.sha256")
        message(FATAL_ERROR "cpack made no ${zip} with its .sha256 in ${DIR}/package")
    endif()
    file(SHA256 "${path}" hash)
    file(READ "${path}.sha256" checksum)
    if(NOT checksum STREQUAL "${hash}  ${zip}\n")
        problem("${zip}.sha256 reads '${checksum}', not the checksum ${hash}")
    endif()
endforeach()

set(unpacked "${DIR}/unpacked")
unpack("${DIR}/package/${release}.zip" "${unpacked}")
unpack("${DIR}/package/${release}-debug.zip" "${DIR}/debug")
foreach(zip release debug)
    set(folder "${unpacked}")
    set(expected Corvane/Corvane.dll Corvane/DEPLOY.txt Corvane/kova-host.exe
                 Corvane/kova_string.dll)
    if(zip STREQUAL "debug")
        set(folder "${DIR}/debug")
        set(expected Corvane/Corvane.dll.debug Corvane/kova-host.exe.debug
                     Corvane/kova_string.dll.debug)
    endif()
    file(GLOB_RECURSE found RELATIVE "${folder}" "${folder}/*")
    list(SORT found)
    if(NOT found STREQUAL expected)
        problem("the ${zip} zip holds [${found}], expected [${expected}]")
    endif()
endforeach()

# Each shipped module is stripped and names its debug file, which holds the debug information.
foreach(module Corvane.dll kova_string.dll kova-host.exe)
    execute_process(COMMAND "${OBJDUMP}" -h "${unpacked}/Corvane/${module}" OUTPUT_VARIABLE shipped)
    execute_process(COMMAND "${OBJDUMP}" -h "${DIR}/debug/Corvane/${module}.debug"
        OUTPUT_VARIABLE debug)
    if(shipped MATCHES "\\.debug_" OR NOT shipped MATCHES "\\.gnu_debuglink")
        problem("${module} is not stripped, or has no .gnu_debuglink:\n${shipped}")
    endif()
    file(STRINGS "${unpacked}/Corvane/${module}" link REGEX "^${module}\\.debug$")
    if(NOT link)
        problem("${module} does not name ${module}.debug")
    endif()
    if(NOT debug MATCHES "\\.debug_info")
        problem("${module}.debug holds no debug information")
    endif()
endforeach()

# The unpacked programs, run where they lie.
foreach(run "validate|[1-9][0-9]* passed, 0 failed, 0 skipped" "inspect;Corvane.dll|every import resolves")
    string(REPLACE "|" ";" run "${run}")
    list(GET run -1 last)
    list(REMOVE_AT run -1)
    execute_process(COMMAND ${EMULATOR} "${unpacked}/Corvane/kova-host.exe" ${run}
        WORKING_DIRECTORY "${unpacked}/Corvane"
        OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
    string(STRIP "${out}" out)
    string(REGEX REPLACE "^.*\n" "" final "${out}")
    if(NOT status EQUAL 0 OR NOT final MATCHES "^${last}\r?$")
        problem("kova-host.exe ${run} in the unpacked folder: exit ${status}:\n${out}\n${err}")
    endif()
endforeach()

# Packing the same build again, a moment later, gives the same bytes.
execute_process(COMMAND "${CMAKE_COMMAND}" -E sleep 1.1)
pack("${DIR}/again")
foreach(zip "${release}.zip" "${release}-debug.zip")
    file(SHA256 "${DIR}/package/${zip}" first)
    file(SHA256 "${DIR}/again/${zip}" second)
    if(NOT first STREQUAL second)
        problem("${zip} differs when packed again: ${first}, then ${second}")
    endif()
endforeach()

if(problems)
    string(REPLACE ";" "\n  " shown "${problems}")
    message(FATAL_ERROR "release package:\n  ${shown}")
endif()
message(STATUS "release package: ${release}.zip and its debug zip checked")
