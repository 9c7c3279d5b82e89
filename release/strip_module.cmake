# Splits a built module into the stripped file that ships and its debug information:
#   cmake -DOBJCOPY=<objcopy> -DMODULE=<built module> -DSTRIPPED=<file> -DDEBUG=<file>
#         -DEPOCH_FILE=<file holding the release's time> -P strip_module.cmake
# DEBUG gets the debug information (objcopy --only-keep-debug); STRIPPED gets the module without
# symbols or debug information, and a .gnu_debuglink naming DEBUG by file name, with its CRC, so
# that a debugger finds it beside the module. objcopy stamps each file's PE header with
# SOURCE_DATE_EPOCH, set here to the release's time.
file(READ "${EPOCH_FILE}" epoch)
string(STRIP "${epoch}" epoch)
set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
foreach(step
        "--only-keep-debug;${MODULE};${DEBUG}"
        "--strip-all;--add-gnu-debuglink=${DEBUG};${MODULE};${STRIPPED}")
    execute_process(COMMAND "${OBJCOPY}" ${step} RESULT_VARIABLE status ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${OBJCOPY} ${step} failed: ${errors}")
    endif()
endforeach()
