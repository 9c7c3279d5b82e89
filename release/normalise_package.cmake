# Run by CPack once it has written the zips (CPACK_POST_BUILD_SCRIPTS), before it copies them to
# the package folder and writes their checksums: each zip is written again by normalise_zip.py.
# CPack's own zips carry each file's access and change times and the owner's user and group
# IDs, which no build can reproduce.
find_program(KOVA_PYTHON3 python3)
if(NOT KOVA_PYTHON3)
    message(FATAL_ERROR "python3 is needed to make the release reproducible "
                        "(tools/setup.sh win32 installs it)")
endif()
file(READ "${CPACK_KOVA_EPOCH_FILE}" epoch)
string(STRIP "${epoch}" epoch)
execute_process(
    COMMAND "${KOVA_PYTHON3}" "${CPACK_KOVA_RELEASE_DIR}/normalise_zip.py" "${epoch}"
            ${CPACK_PACKAGE_FILES}
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "normalise_zip.py failed on ${CPACK_PACKAGE_FILES}")
endif()
