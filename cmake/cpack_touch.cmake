# Run by cpack before it packs what the install staged: every file and folder
# gets the epoch as its time, whatever the checkout or the build gave it.
file(GLOB_RECURSE staged LIST_DIRECTORIES true ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*)
if(staged)
    execute_process(COMMAND touch -h -d @${CPACK_BIN2LOAD_EPOCH} ${staged}
                    COMMAND_ERROR_IS_FATAL ANY)
endif()
