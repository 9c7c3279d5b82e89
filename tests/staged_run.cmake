# Lays out a fresh folder from built files, runs a program from it and checks what it did.
# Run with cmake -P and:
#   -DDIR=<the folder; emptied first>
#   -DFILES=<DEST=SOURCE pairs, a list: each SOURCE copied to DIR/DEST>
#   -DPROGRAM=<the program to run, a path inside DIR or an absolute one>
#   -DARGS=<its arguments, a list>                                   (optional)
#   -DEMULATOR=<what runs it, a list>                                (optional)
#   -DCHECKS=<cmake/run_kova_host.cmake>
# and the EXPECT_ variables of that script. The program runs in DIR.
file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}")
foreach(pair IN LISTS FILES)
    if(NOT pair MATCHES "^([^=]+)=(.+)$")
        message(FATAL_ERROR "staged_run: '${pair}' is not DEST=SOURCE")
    endif()
    set(destination "${DIR}/${CMAKE_MATCH_1}")
    get_filename_component(folder "${destination}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    file(COPY_FILE "${CMAKE_MATCH_2}" "${destination}")
endforeach()
if(NOT IS_ABSOLUTE "${PROGRAM}")
    set(PROGRAM "${DIR}/${PROGRAM}")
endif()
set(COMMAND ${EMULATOR} "${PROGRAM}" ${ARGS})
set(WORKDIR "${DIR}")
include("${CHECKS}")
