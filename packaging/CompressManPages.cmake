# Run by CPack on its staging folder before the package is made: manual pages
# that were installed uncompressed are compressed, as Debian has them.
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(page ${pages})
  if(page MATCHES "/share/man/[^/]+/[^/]+\\.[1-9]$" AND NOT IS_SYMLINK "${page}")
    execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "could not compress ${page}")
    endif()
  endif()
endforeach()
