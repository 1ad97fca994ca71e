# Run by cpack after each kind of package: the packages go into dist/, and
# after the last kind the other build's packages (the aarch64 release's) are
# made too, by their own cpack.
execute_process(COMMAND ${CMAKE_COMMAND} -DDIST=${CPACK_BIN2LOAD_DIST}
                        "-DARTEFACTS=${CPACK_PACKAGE_FILES}" -P ${CPACK_BIN2LOAD_DIST_SCRIPT}
                COMMAND_ERROR_IS_FATAL ANY)
if(CPACK_BIN2LOAD_ALSO_PACK AND CPACK_GENERATOR STREQUAL "RPM")
    execute_process(COMMAND ${CMAKE_CPACK_COMMAND}
                    WORKING_DIRECTORY ${CPACK_BIN2LOAD_ALSO_PACK}
                    COMMAND_ERROR_IS_FATAL ANY)
endif()
