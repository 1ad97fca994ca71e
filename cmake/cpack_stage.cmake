# Run by cpack before it packs what the install staged: adds the files that
# one kind of package carries alone (CPACK_BIN2LOAD_<generator>_FILES, each
# "source=destination" below the prefix), moves what it keeps elsewhere,
# then gives every file and folder the epoch as its time, whatever the
# checkout or the build gave it.
foreach(pair IN LISTS CPACK_BIN2LOAD_${CPACK_GENERATOR}_FILES)
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 source)
    list(GET pair 1 destination)
    set(target ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/${destination})
    get_filename_component(folder ${target} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(COPY_FILE ${source} ${target})
endforeach()
# And moves what one kind of package keeps elsewhere
# (CPACK_BIN2LOAD_<generator>_MOVES, each "from=to" below the prefix).
foreach(pair IN LISTS CPACK_BIN2LOAD_${CPACK_GENERATOR}_MOVES)
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 from)
    list(GET pair 1 to)
    set(prefix ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
    get_filename_component(folder ${prefix}/${to} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(RENAME ${prefix}/${from} ${prefix}/${to})
endforeach()
file(GLOB_RECURSE staged LIST_DIRECTORIES true ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*)
if(staged)
    execute_process(COMMAND touch -h -d @${CPACK_BIN2LOAD_EPOCH} ${staged}
                    COMMAND_ERROR_IS_FATAL ANY)
endif()
