# Run by CPack on the staged tree before it packs it: what Debian's policy
# asks of a package beyond `cmake --install` (manual pages compressed with
# gzip -9n, the licence as usr/share/doc/<package>/copyright).
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
file(GLOB pages "${root}/share/man/man*/*.[0-9]")
foreach(page ${pages})
  execute_process(COMMAND gzip -9n "${page}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${page} failed")
  endif()
endforeach()
file(COPY_FILE "${root}/share/doc/preview/LICENSE" "${root}/share/doc/preview/copyright")
