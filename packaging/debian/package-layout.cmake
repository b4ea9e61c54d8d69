# Run by cpack once the program is installed into its staging directory,
# before the Debian package is made of it: the layout Debian gives a game's
# package. The program goes to /usr/games, the manual page is compressed,
# and the licence is carried by the copyright file beside the changelog
# (changelog.gz: the package is native, made by the program's own authors).
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

set(usr "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr")
set(docs "${usr}/share/doc/glisk-editor")

file(MAKE_DIRECTORY "${usr}/games")
file(RENAME "${usr}/bin/glisk-editor" "${usr}/games/glisk-editor")
file(REMOVE_RECURSE "${usr}/bin")

file(REMOVE "${docs}/LICENSE")
file(COPY "${CPACK_GLISK_DEBIAN_DIR}/copyright"
          "${CPACK_GLISK_DEBIAN_DIR}/changelog" DESTINATION "${docs}")

# -n leaves out the name and time, so that the same sources give the same
# package.
foreach(file "${docs}/changelog" "${usr}/share/man/man6/glisk-editor.6")
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip could not compress ${file}")
  endif()
endforeach()
