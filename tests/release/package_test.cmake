# Makes the release with CPack in a folder of its own and checks it the way an integrator meets
# it. Run with cmake -P and:
#   -DCPACK=<cpack> -DCONFIG=<CPackConfig.cmake> -DVERSION=<four-part version>
#   -DOBJDUMP=<objdump> -DREADOBJ=<llvm-readobj> -DPDBUTIL=<llvm-pdbutil>
#   -DEMULATOR=<what runs a Win32 program> -DFORBIDDEN=<paths no file may hold, a list>
#   -DDIR=<the test's folder>
# Checked: the two zips and their checksums; the release zip holds exactly the component
# folder, with stripped modules, and the debug zip exactly a symbol store of those modules and
# their PDBs: each module's debug directory names its PDB by file name, and the PDB with that
# GUID and age lies in the store under them, beside the module itself under its time and size
# (as llvm-readobj and llvm-pdbutil read them); no module or PDB holds a path of the build; the
# unpacked kova-host.exe passes validate and inspect on the unpacked Corvane.dll; packing again
# gives the same bytes.
cmake_minimum_required(VERSION 3.25)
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
file(GLOB_RECURSE found RELATIVE "${unpacked}" "${unpacked}/*")
list(SORT found)
set(expected Corvane/Corvane.dll Corvane/DEPLOY.txt Corvane/kova-host.exe Corvane/kova_string.dll)
if(NOT found STREQUAL expected)
    problem("the release zip holds [${found}], expected [${expected}]")
endif()
file(GLOB_RECURSE stored RELATIVE "${DIR}/debug" "${DIR}/debug/*")
list(LENGTH stored count)
if(NOT count EQUAL 6)
    problem("the debug zip holds [${stored}], expected a module and a PDB for each of three")
endif()

# Runs a tool on a file and sets out to what it printed.
function(read_with out)
    execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE listing ERROR_VARIABLE errors
        RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${ARGN} failed: ${errors}")
    endif()
    set(${out} "${listing}" PARENT_SCOPE)
endfunction()

# Each shipped module is stripped and names its PDB by file name; the debug zip holds it under
# its time and size, and the PDB of that GUID and age.
foreach(module Corvane.dll kova_string.dll kova-host.exe)
    set(file "${unpacked}/Corvane/${module}")
    string(REGEX REPLACE "[.][a-z]+$" ".pdb" pdb "${module}")
    read_with(sections "${OBJDUMP}" -h "${file}")
    if(sections MATCHES "\\.debug_" OR sections MATCHES "\\.gnu_debuglink")
        problem("${module} is not stripped:\n${sections}")
    endif()
    read_with(headers "${READOBJ}" --file-headers --coff-debug-directory "${file}")
    string(REGEX MATCH "\n  TimeDateStamp: [^\n]*\\(0x([0-9A-F]+)\\)" _ "${headers}")
    set(stamp "${CMAKE_MATCH_1}")
    string(REGEX MATCH "\n *SizeOfImage: ([0-9]+)\n" _ "${headers}")
    set(size "${CMAKE_MATCH_1}")
    if(NOT headers MATCHES "\n *PDBGUID: \\(([0-9A-F ]+)\\)\n *PDBAge: ([0-9]+)\n *PDBFileName: ([^\n]*)\n")
        problem("${module} names no PDB in its debug directory:\n${headers}")
        continue()
    endif()
    # The GUID's bytes as they lie in the file: its first three fields little-endian.
    string(REPLACE " " ";" bytes "${CMAKE_MATCH_1}")
    set(age "${CMAKE_MATCH_2}")
    if(NOT CMAKE_MATCH_3 STREQUAL pdb)
        problem("${module} names its PDB '${CMAKE_MATCH_3}', not ${pdb}")
    endif()
    set(named_guid "")
    foreach(index 3 2 1 0 5 4 7 6 8 9 10 11 12 13 14 15)
        list(GET bytes ${index} byte)
        string(APPEND named_guid "${byte}")
    endforeach()
    math(EXPR size "${size}" OUTPUT_FORMAT HEXADECIMAL)
    string(REGEX REPLACE "^0x" "" size "${size}")
    string(LENGTH "${stamp}" digits)
    math(EXPR digits "8 - ${digits}")
    string(REPEAT "0" ${digits} padding)
    set(module_entry "${module}/${padding}${stamp}${size}/${module}")
    if(NOT module_entry IN_LIST stored)
        problem("the debug zip holds no ${module_entry}: [${stored}]")
    else()
        file(SHA256 "${file}" shipped)
        file(SHA256 "${DIR}/debug/${module_entry}" kept)
        if(NOT shipped STREQUAL kept)
            problem("${module_entry} in the debug zip is not the ${module} that ships")
        endif()
    endif()
    # The PDB's GUID as debuggers write it, {00112233-4455-...}, read from the PDB itself.
    set(pdb_entry "")
    foreach(entry IN LISTS stored)
        if(entry MATCHES "^${pdb}/[^/]+/${pdb}$")
            set(pdb_entry "${entry}")
        endif()
    endforeach()
    if(NOT pdb_entry)
        problem("the debug zip holds no ${pdb}: [${stored}]")
        continue()
    endif()
    read_with(summary "${PDBUTIL}" dump --summary "${DIR}/debug/${pdb_entry}")
    if(NOT summary MATCHES "\n *Age: ([0-9]+)\n *GUID: {([0-9A-F-]+)}\n")
        problem("${pdb_entry} has no GUID and age that llvm-pdbutil reads:\n${summary}")
        continue()
    endif()
    set(pdb_age "${CMAKE_MATCH_1}")
    string(REPLACE "-" "" guid "${CMAKE_MATCH_2}")
    if(NOT guid STREQUAL named_guid OR NOT pdb_age STREQUAL age)
        problem("${module} names the PDB ${named_guid} of age ${age}; ${pdb_entry} is "
                "${guid} of age ${pdb_age}")
    endif()
    math(EXPR pdb_age "${pdb_age}" OUTPUT_FORMAT HEXADECIMAL)
    string(REGEX REPLACE "^0x" "" pdb_age "${pdb_age}")
    string(TOUPPER "${pdb_age}" pdb_age)
    if(NOT pdb_entry STREQUAL "${pdb}/${guid}${pdb_age}/${pdb}")
        problem("the PDB of ${module} is stored as ${pdb_entry}, not as "
                "${pdb}/${guid}${pdb_age}/${pdb}")
    endif()
endforeach()

# Nothing names the folders of the build.
file(GLOB_RECURSE files "${unpacked}/*" "${DIR}/debug/*")
foreach(file IN LISTS files)
    foreach(path IN LISTS FORBIDDEN)
        string(REGEX REPLACE "([.+*?$()])" "[\\1]" pattern "${path}")
        file(STRINGS "${file}" holding REGEX "${pattern}" LIMIT_COUNT 1)
        if(holding)
            problem("${file} holds the path ${path}")
        endif()
    endforeach()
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
