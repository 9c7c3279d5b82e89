# Writes the release's time, in seconds since 1970, to OUT, touching OUT only when it changes:
# SOURCE_DATE_EPOCH from the environment when it is set; otherwise the time of the commit checked
# out in SOURCE_DIR; without git or a commit, 315532800 (1 January 1980, the earliest time a zip
# file can hold).
#   cmake -DSOURCE_DIR=<source folder> -DOUT=<file> -P source_date_epoch.cmake
set(epoch "")
if(DEFINED ENV{SOURCE_DATE_EPOCH} AND "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
    set(epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
    find_program(GIT git)
    if(GIT)
        execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" log -1 --format=%ct
            OUTPUT_VARIABLE commit_time ERROR_QUIET RESULT_VARIABLE status
            OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(status EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
            set(epoch "${commit_time}")
        endif()
    endif()
endif()
if(epoch STREQUAL "" OR epoch LESS 315532800)
    set(epoch 315532800)
endif()
file(WRITE "${OUT}.new" "${epoch}\n")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
