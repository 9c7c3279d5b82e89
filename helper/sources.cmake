# The helper library's sources, named once for both of its builds: this tree's
# (helper/CMakeLists.txt) and the one a component's project makes from the SDK's copy of them
# with a Microsoft-ABI compiler (sdk/KovaFromSources.cmake). Relative to this folder.
set(KOVA_SCRIPT_HELPER_SOURCES
    kova_script_helper.cpp
    host_commands.cpp
    debug_message.cpp
    debug_output.cpp
    alarm_actions.cpp
    parsed_message.cpp
    decode_kova_string.cpp
    owned_text.cpp
    answer_set.cpp)
# For Windows only: the handler of pure virtual calls.
set(KOVA_SCRIPT_HELPER_WIN32_SOURCES
    pure_virtual_call.cpp)
# The headers its sources share and no user sees.
set(KOVA_SCRIPT_HELPER_PRIVATE_HEADERS
    debug_output.h
    owned_text.h)
