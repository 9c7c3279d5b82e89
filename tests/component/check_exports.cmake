# Checks that the dynamic symbol table of MODULE defines exactly one symbol, the function
# load_kova_client_script. Run with: cmake -DNM=<nm> -DMODULE=<module> -P check_exports.cmake
execute_process(COMMAND "${NM}" -D --defined-only "${MODULE}"
    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${MODULE}: ${errors}")
endif()

string(REPLACE "\n" ";" lines "${listing}")
set(symbols)
foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) (.+)$")
        list(APPEND symbols "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")
    elseif(NOT line STREQUAL "")
        message(FATAL_ERROR "unexpected line from ${NM}: ${line}")
    endif()
endforeach()

if(NOT symbols STREQUAL "T load_kova_client_script")
    string(REPLACE ";" "\n  " shown "${symbols}")
    message(FATAL_ERROR "${MODULE} should export only the function load_kova_client_script, "
                        "but defines:\n  ${shown}")
endif()
