# SPDX-License-Identifier: MIT
# Read by cpack before it packages: every time in the package is the commit's (cpack and the
# archives it writes take SOURCE_DATE_EPOCH), so that the same commit gives the same .deb.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    execute_process(COMMAND git -C ${CPACK_CLUEWICK_SOURCE_DIR} log -1 --format=%ct
                    OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE failed ERROR_QUIET)
    if(NOT failed)
        set(ENV{SOURCE_DATE_EPOCH} ${commit_time})
    endif()
endif()
