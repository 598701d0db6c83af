# Run by cpack on the package's files once they are staged, before it packs
# them: what dpkg's own helpers (dh_strip, dh_lintian) would do to them and
# `make install` has no use for.

set(stage ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})

# strip keeps the .comment section, which names only the compiler of each
# object linked in.
file(GLOB programs ${stage}/bin/*)
foreach(program IN LISTS programs)
    execute_process(COMMAND ${CPACK_SONMIRA_OBJCOPY} --remove-section=.comment ${program}
                    COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# lintian reads a package's overrides from here, and only in the package.
file(COPY ${CPACK_SONMIRA_DIST_DIR}/lintian DESTINATION ${stage}/share
     DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                           WORLD_READ WORLD_EXECUTE
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
