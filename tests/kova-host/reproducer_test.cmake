# A reproducer written by validate --reproducers replays to the same failure, and is short; or,
# for a check that no session says, the replay named on its line runs the check to the same
# failure again. Run with cmake -P and:
#   -DCOMMAND=<kova-host, after its emulator if any>  -DWORKDIR=<directory of the modules>
#   -DMODULE=<module file name>  -DCHECK=<the check that fails>  -DMAX_STEPS=<most steps>
#   -DFAILURE=breach|crash|replay  -DEXPECT=<regular expression the replay's output must match>
set(dir "reproducers-${CHECK}")
file(REMOVE_RECURSE "${WORKDIR}/${dir}")
execute_process(COMMAND ${COMMAND} validate --reproducers ${dir} --only ${CHECK} ${MODULE}
    WORKING_DIRECTORY "${WORKDIR}"
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
string(REPLACE "\r\n" "\n" out "${out}")
if(FAILURE STREQUAL "replay")
    if(NOT rc EQUAL 1 OR NOT out MATCHES "\n([A-Z]+) +${CHECK}: [^\n]* \\(replay: kova-host validate ([^)\n]+)\\)\n")
        message(FATAL_ERROR "validate: exit code ${rc}, no replay named for ${CHECK}:\n${out}\n${err}")
    endif()
    set(status "${CMAKE_MATCH_1}")
    separate_arguments(replay_args UNIX_COMMAND "${CMAKE_MATCH_2}")
    string(JOIN " " shown ${replay_args})
    execute_process(COMMAND ${COMMAND} validate ${replay_args}
        WORKING_DIRECTORY "${WORKDIR}"
        OUTPUT_VARIABLE replay ERROR_VARIABLE replay_err RESULT_VARIABLE replay_rc)
    string(REPLACE "\r\n" "\n" replay "${replay}")
    if(NOT replay_rc EQUAL 1 OR NOT replay MATCHES "\n${status} +${CHECK}: ${EXPECT}")
        message(FATAL_ERROR "the replay validate ${shown} ended with ${replay_rc}, expected "
            "${status} ${CHECK}: ${EXPECT}:\n${replay}\n${replay_err}")
    endif()
    file(REMOVE_RECURSE "${WORKDIR}/${dir}")
    message(STATUS "validate ${shown}: ${status} again")
    return()
endif()
if(NOT rc EQUAL 1 OR NOT out MATCHES "\n[A-Z]+ +${CHECK}: [^\n]* \\(reproducer ([^,)\n]+)(, answers ([^)\n]+))?\\)\n")
    message(FATAL_ERROR "validate: exit code ${rc}, no reproducer named for ${CHECK}:\n${out}\n${err}")
endif()
string(REPLACE "\\" "/" session "${CMAKE_MATCH_1}")
set(answers)
if(CMAKE_MATCH_3)
    string(REPLACE "\\" "/" answers_file "${CMAKE_MATCH_3}")
    set(answers --answers ${answers_file})
endif()

file(STRINGS "${WORKDIR}/${session}" lines)
set(steps 0)
foreach(line IN LISTS lines)
    if(NOT line MATCHES "^#")
        math(EXPR steps "${steps} + 1")
    endif()
endforeach()
if(steps EQUAL 0 OR steps GREATER MAX_STEPS)
    message(FATAL_ERROR "${session} has ${steps} steps, expected 1 to ${MAX_STEPS}:\n${lines}")
endif()

execute_process(COMMAND ${COMMAND} --module ${MODULE} ${answers} ${session}
    WORKING_DIRECTORY "${WORKDIR}"
    OUTPUT_VARIABLE replay ERROR_VARIABLE replay_err RESULT_VARIABLE replay_rc)
if(FAILURE STREQUAL "breach")
    set(failed_right FALSE)
    if(replay_rc EQUAL 1)
        set(failed_right TRUE)
    endif()
else()
    # A crash: the session never reaches its summary. The exit code is a signal natively, an
    # exception code under Wine, 1 from a sanitizer; never 0 or 2.
    set(failed_right TRUE)
    if(replay_rc MATCHES "^[02]$" OR replay MATCHES "\n== end of session")
        set(failed_right FALSE)
    endif()
endif()
if(NOT failed_right OR NOT "${replay}${replay_err}" MATCHES "${EXPECT}")
    message(FATAL_ERROR "the replay of ${session} (${steps} steps) ended with ${replay_rc}, "
        "expected a ${FAILURE} matching ${EXPECT}:\n${replay}\n${replay_err}")
endif()
file(REMOVE_RECURSE "${WORKDIR}/${dir}")
message(STATUS "${session}: ${steps} steps, replayed to the same ${FAILURE}")
