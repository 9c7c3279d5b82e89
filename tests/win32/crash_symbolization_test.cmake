# A crash read back from its crash line alone. The component crashing_component.cpp crashes on a
# button; it is stripped and stored with its PDB the way the release's modules are
# (kova_release_module), and the store zipped as the release's debug zip is. kova-host runs the
# stripped module beside its string library, in a session and in validate; the place that each
# crash line names (module+offset) is the same, and tools/symbolize.sh reads it from the zip
# into writeThroughNull at the line of the source marked "the crash". A crash at an address in
# no module (a call of a null function pointer, on a timer) is named by the address alone.
# symbolize.sh names no function for a place outside the module's code (its headers, .rdata),
# and for one in the runtime, of which the PDB knows public symbols only, the nearest symbol as
# such. Run with cmake -P and:
#   -DEMULATOR=<what runs a Win32 program> -DKOVA_HOST=<kova-host.exe>
#   -DMODULE=<the stripped crashing.dll> -DSTRING=<kova_string.dll> -DSTORE=<its symbol store>
#   -DSOURCE=<crashing_component.cpp> -DSYMBOLIZE=<tools/symbolize.sh> -DPDBUTIL=<llvm-pdbutil>
#   -DDIR=<the test's folder>
file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}/crashing")
file(COPY_FILE "${MODULE}" "${DIR}/crashing/crashing.dll")
file(COPY_FILE "${STRING}" "${DIR}/crashing/kova_string.dll")
file(WRITE "${DIR}/press.session" "create\nbutton 1 Crash\n")
file(WRITE "${DIR}/tick.session" "create\ntimer 1\n")

# Runs kova-host with ARGN in DIR and sets out to the place its crash line names, which must
# follow prefix on standard error (stream err) or output (out).
function(crash_place out stream prefix)
    execute_process(COMMAND ${EMULATOR} "${KOVA_HOST}" ${ARGN}
        WORKING_DIRECTORY "${DIR}" OUTPUT_VARIABLE std_out ERROR_VARIABLE std_err
        RESULT_VARIABLE status)
    if(NOT "${std_${stream}}" MATCHES "${prefix}exception 0xC0000005 \\(access violation\\) at ([^ \r\n]+)\r?\n")
        message(FATAL_ERROR "kova-host ${ARGN} gave no crash line naming its place "
                            "(exit ${status}):\n${std_out}\n${std_err}")
    endif()
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

crash_place(place err "kova-host: the session crashed: "
    --module crashing\\crashing.dll press.session)
if(NOT place MATCHES "^crashing[.]dll[+]0x[0-9a-f]+$")
    message(FATAL_ERROR "the crash is placed at ${place}, not in crashing.dll")
endif()
crash_place(checked out "\nCRASHED +event-2: " validate --only event-2 crashing\\crashing.dll)
if(NOT checked STREQUAL place)
    message(FATAL_ERROR "validate places the crash at ${checked}, the session at ${place}")
endif()
crash_place(nowhere err "kova-host: the session crashed: "
    --module crashing\\crashing.dll tick.session)
if(NOT nowhere STREQUAL "0x0")
    message(FATAL_ERROR "a call of address 0 is placed at ${nowhere}, not at 0x0")
endif()

# The debug zip: the store, zipped whole.
file(GLOB entries RELATIVE "${STORE}" "${STORE}/*")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${DIR}/crashing-debug.zip" --format=zip
                        ${entries}
    WORKING_DIRECTORY "${STORE}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot zip ${STORE}")
endif()

# The line of the source that crashes, and what symbolize.sh says of the place.
file(STRINGS "${SOURCE}" lines)
set(number 0)
set(crash_line 0)
foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "// the crash$")
        set(crash_line ${number})
    endif()
endforeach()
execute_process(COMMAND bash "${SYMBOLIZE}" "${DIR}/crashing-debug.zip" "${place}"
    OUTPUT_VARIABLE said ERROR_VARIABLE err RESULT_VARIABLE status)
string(REGEX REPLACE "([.+])" "[\\1]" place_pattern "${place}")
if(NOT status EQUAL 0
   OR NOT said MATCHES "^${place_pattern}\n  [^\n]*writeThroughNull at tests/win32/crashing_component[.]cpp:${crash_line}\n")
    message(FATAL_ERROR "symbolize.sh did not name writeThroughNull at "
                        "tests/win32/crashing_component.cpp:${crash_line} (exit ${status}):\n"
                        "${said}\n${err}")
endif()
message(STATUS "crash at ${place}, read back as:\n${said}")

# Places in no function, and one in the runtime, of which the PDB knows public symbols only:
# their offsets from the PDB's section headers and public symbols.
file(GLOB pdb "${STORE}/crashing.pdb/*/crashing.pdb")
execute_process(COMMAND "${PDBUTIL}" dump --section-headers --publics "${pdb}"
    OUTPUT_VARIABLE dump RESULT_VARIABLE status)
foreach(section text rdata)
    if(NOT dump MATCHES "\n +[.]${section} name\n +[0-9A-F]+ virtual size\n +([0-9A-F]+) virtual address\n")
        message(FATAL_ERROR "${PDBUTIL} gives no .${section} in ${pdb} (exit ${status})")
    endif()
    set(${section} 0x${CMAKE_MATCH_1})
endforeach()
if(NOT dump MATCHES "`__pei386_runtime_relocator`\n +flags = function, addr = 0001:([0-9]+)\n")
    message(FATAL_ERROR "${PDBUTIL} gives no __pei386_runtime_relocator in ${pdb}")
endif()
math(EXPR runtime "${text} + ${CMAKE_MATCH_1} + 4" OUTPUT_FORMAT HEXADECIMAL)
math(EXPR constant "${rdata} + 16" OUTPUT_FORMAT HEXADECIMAL)
# <offset>|<exit code>|<what symbolize.sh says of the place>
foreach(case
        "0x0|1|not found: crashing[.]dll has 0x0 in its headers, which hold no code"
        "${constant}|1|not found: crashing[.]dll has ${constant} in [.]rdata, which holds no code"
        "0x7fffffff|1|not found: crashing[.]dll ends at 0x[0-9a-f]+, before 0x7fffffff"
        "${runtime}|0|near _?_pei386_runtime_relocator [(]no debug information here[)]")
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 offset)
    list(GET case 1 expected)
    list(GET case 2 pattern)
    execute_process(COMMAND bash "${SYMBOLIZE}" "${DIR}/crashing-debug.zip" crashing.dll+${offset}
        OUTPUT_VARIABLE said ERROR_VARIABLE err RESULT_VARIABLE status)
    if(NOT status EQUAL expected OR NOT said MATCHES "^crashing[.]dll[+]${offset}\n  ${pattern}\n$")
        message(FATAL_ERROR "symbolize.sh on crashing.dll+${offset}: expected exit ${expected} "
                            "and '${pattern}', got exit ${status}:\n${said}\n${err}")
    endif()
endforeach()
