# Makes the file that ships of a built module:
#   cmake -DOBJCOPY=<objcopy> -DMODULE=<built module> -DSTRIPPED=<file>
#         -DEPOCH_FILE=<file holding the release's time> -P strip_module.cmake
# STRIPPED gets the module without symbols or debug information. The module's own code has its
# debug information in its PDB; what lld leaves in the module is the DWARF of GCC's runtime
# libraries, which lld keeps whenever it writes a PDB. The debug directory, which names the PDB,
# stays. objcopy stamps the PE header with SOURCE_DATE_EPOCH, set here to the release's time.
file(READ "${EPOCH_FILE}" epoch)
string(STRIP "${epoch}" epoch)
set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
execute_process(COMMAND "${OBJCOPY}" --strip-all "${MODULE}" "${STRIPPED}"
    RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJCOPY} --strip-all failed on ${MODULE}: ${errors}")
endif()
