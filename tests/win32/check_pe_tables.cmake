# Reads the tables of a Windows module with the cross objdump and checks them.
#
#   cmake -DOBJDUMP=<objdump> -DMODULE=<dll> -DCHECK=imports -DALLOWED=<dll,...>
#         [-DREQUIRED=<dll,...>] -P check_pe_tables.cmake
#       the module imports only from ALLOWED (compared without case), and from each of REQUIRED
#   cmake -DOBJDUMP=<objdump> -DMODULE=<dll> -DCHECK=imports-free-of -DDLL=<dll>
#         -DFORBIDDEN=<name,...> -P check_pe_tables.cmake
#       the module imports names from DLL, and none of FORBIDDEN (decorated names, compared whole)
#   cmake -DOBJDUMP=<objdump> -DMODULE=<dll> -DCHECK=exports -DEXPORTS=<name,...>
#         -DDLL_NAME=<name> -P check_pe_tables.cmake
#       the export table names exactly EXPORTS, undecorated, and the module calls itself DLL_NAME
#   cmake -DOBJDUMP=<objdump> -DMODULE=<dll> -DCHECK=exports-free-of -DFORBIDDEN=<text>
#         -P check_pe_tables.cmake
#       the module exports names, and none of them holds FORBIDDEN
#   cmake -DSTRIP=<strip> -DMODULE=<dll> -DCHECK=signature -DPREFIX=<text> -DPATTERN=<regex>
#         -DWORK=<file> -P check_pe_tables.cmake
#       a stripped copy of the module (written to WORK) still holds a NUL-terminated text that
#       starts with PREFIX and matches PATTERN as a whole
#   cmake -DPDBUTIL=<llvm-pdbutil> -DMODULE=<dll> -DPDB=<its pdb> -DCHECK=defines -DSYMBOL=<name>
#         -P check_pe_tables.cmake
#       the module's PDB names SYMBOL among its public symbols as a function in a section of
#       the module, rather than leaving it an undefined or weak reference (which has none)
cmake_minimum_required(VERSION 3.25)

# Lists come comma-separated, which survives the command line.
foreach(list ALLOWED REQUIRED EXPORTS)
    string(REPLACE "," ";" ${list} "${${list}}")
endforeach()

function(read_private_headers out)
    execute_process(COMMAND "${OBJDUMP}" -p "${MODULE}"
        OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${OBJDUMP} -p failed on ${MODULE}: ${errors}")
    endif()
    set(${out} "${listing}" PARENT_SCOPE)
endfunction()

function(fail text)
    message(FATAL_ERROR "${MODULE}: ${text}")
endfunction()

# Sets out to the names of the module's export name table, in its order.
function(read_export_names out)
    read_private_headers(listing)
    if(NOT listing MATCHES "\\[Ordinal/Name Pointer\\] Table\n(([ \t]+\\[[ 0-9]+\\][^\n]*\n)*)")
        fail("no export name table found")
    endif()
    # One name a line after its index in brackets (which CMake lists must not see).
    string(REGEX REPLACE "[ \t]*\\[ *[0-9]+\\][ \t]*" "" names "${CMAKE_MATCH_1}")
    string(STRIP "${names}" names)
    string(REPLACE "\n" ";" names "${names}")
    set(${out} "${names}" PARENT_SCOPE)
endfunction()

if(CHECK STREQUAL "imports")
    read_private_headers(listing)
    string(REGEX MATCHALL "DLL Name: [^\n]+" entries "${listing}")
    set(imports)
    foreach(entry IN LISTS entries)
        string(REGEX REPLACE "^DLL Name: *" "" dll "${entry}")
        string(STRIP "${dll}" dll)
        list(APPEND imports "${dll}")
    endforeach()
    if(NOT imports)
        fail("no import table found")
    endif()
    message(STATUS "imports: ${imports}")
    string(TOLOWER "${ALLOWED}" allowed)
    foreach(dll IN LISTS imports)
        string(TOLOWER "${dll}" lower)
        if(NOT lower IN_LIST allowed)
            fail("imports ${dll}, which is not one of ${ALLOWED}")
        endif()
    endforeach()
    string(TOLOWER "${imports}" lower_imports)
    foreach(dll IN LISTS REQUIRED)
        string(TOLOWER "${dll}" lower)
        if(NOT lower IN_LIST lower_imports)
            fail("does not import ${dll}")
        endif()
    endforeach()

elseif(CHECK STREQUAL "imports-free-of")
    read_private_headers(listing)
    # The names imported from DLL: the lines after the one that names it, each an address, a
    # hint and the name ("\t45ae\t    0  ??0kova_string@@QAE@PBD@Z").
    string(TOLOWER "${DLL}" dll)
    string(REPLACE "\n" ";" lines "${listing}")
    set(names)
    set(inside FALSE)
    foreach(line IN LISTS lines)
        if(line MATCHES "^\tDLL Name: (.+)$")
            string(TOLOWER "${CMAKE_MATCH_1}" name)
            string(STRIP "${name}" name)
            if(name STREQUAL dll)
                set(inside TRUE)
            else()
                set(inside FALSE)
            endif()
        elseif(inside AND line MATCHES "^\t[0-9a-fA-F]+\t +[0-9]+  (.+)$")
            list(APPEND names "${CMAKE_MATCH_1}")
        elseif(NOT line MATCHES "^\tvma: ")
            set(inside FALSE)
        endif()
    endforeach()
    list(LENGTH names count)
    message(STATUS "${count} names imported from ${DLL}")
    if(count EQUAL 0)
        fail("imports nothing from ${DLL}")
    endif()
    string(REPLACE "," ";" FORBIDDEN "${FORBIDDEN}")
    foreach(name IN LISTS FORBIDDEN)
        if(name IN_LIST names)
            fail("imports ${name} from ${DLL}")
        endif()
    endforeach()

elseif(CHECK STREQUAL "exports")
    read_private_headers(listing)
    if(NOT listing MATCHES "\nName[ \t]+[0-9a-fA-F]+ ([^\n]+)")
        fail("no export directory found")
    endif()
    set(name "${CMAKE_MATCH_1}")
    if(NOT name STREQUAL DLL_NAME)
        fail("its export directory names it ${name}, not ${DLL_NAME}")
    endif()
    read_export_names(exports)
    message(STATUS "exports: ${exports}")
    if(NOT exports STREQUAL EXPORTS)
        fail("exports [${exports}], expected exactly [${EXPORTS}]")
    endif()

elseif(CHECK STREQUAL "exports-free-of")
    read_export_names(exports)
    list(LENGTH exports count)
    message(STATUS "${count} exports")
    if(count EQUAL 0)
        fail("exports nothing")
    endif()
    foreach(name IN LISTS exports)
        string(FIND "${name}" "${FORBIDDEN}" at)
        if(NOT at EQUAL -1)
            fail("exports ${name}, which holds ${FORBIDDEN}")
        endif()
    endforeach()

elseif(CHECK STREQUAL "signature")
    file(COPY_FILE "${MODULE}" "${WORK}")
    execute_process(COMMAND "${STRIP}" --strip-all "${WORK}"
        ERROR_VARIABLE errors RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${STRIP} failed on ${WORK}: ${errors}")
    endif()
    file(SIZE "${MODULE}" before)
    file(SIZE "${WORK}" after)
    message(STATUS "stripped ${before} bytes to ${after}")
    string(LENGTH "${PREFIX}" prefix_length)
    file(STRINGS "${WORK}" found REGEX "^KOVA_SIG" LENGTH_MINIMUM ${prefix_length})
    set(matched "")
    foreach(text IN LISTS found)
        string(FIND "${text}" "${PREFIX}" at)
        if(at EQUAL 0 AND text MATCHES "${PATTERN}")
            set(matched "${text}")
        endif()
    endforeach()
    if(matched STREQUAL "")
        fail("the stripped module holds no signature text starting ${PREFIX} (found: ${found})")
    endif()
    message(STATUS "signature: ${matched}")

elseif(CHECK STREQUAL "defines")
    execute_process(COMMAND "${PDBUTIL}" dump --publics "${PDB}"
        OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${PDBUTIL} failed on ${PDB}: ${errors}")
    endif()
    # S_PUB32 [size = 36] `___cxa_pure_virtual`
    #           flags = function, addr = 0001:12080
    string(REGEX MATCHALL "`${SYMBOL}`\n[^\n]*" entries "${listing}")
    message(STATUS "entries: ${entries}")
    if(NOT entries MATCHES "^`${SYMBOL}`\n +flags = function, addr = 0*[1-9][0-9]*:[0-9]+$")
        fail("does not define ${SYMBOL} in its code (its PDB: ${entries})")
    endif()

else()
    message(FATAL_ERROR "CHECK must be imports, imports-free-of, exports, exports-free-of, "
                        "signature or defines")
endif()
