# Installs into a staging folder with DESTDIR, under two prefixes, and checks that every file a
# desktop needs is there and that the man page names this version and the help under its prefix.
foreach(prefix /usr /opt/keldap)
  set(root ${OUT}${prefix})
  file(REMOVE_RECURSE ${OUT})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${OUT} ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix}
                  RESULT_VARIABLE rc OUTPUT_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "install into ${prefix} failed: ${rc}")
  endif()
  foreach(f bin/keldap share/applications/keldap.desktop share/metainfo/io.github.keldap.Keldap.metainfo.xml
            share/man/man1/keldap.1.gz share/doc/keldap/copyright share/doc/keldap/changelog.gz
            share/doc/keldap/help/index.html)
    if(NOT EXISTS ${root}/${f})
      message(FATAL_ERROR "not installed: ${prefix}/${f}")
    endif()
  endforeach()
  execute_process(COMMAND gzip -dc ${root}/share/man/man1/keldap.1.gz OUTPUT_VARIABLE man RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT man MATCHES "\"KELDAP ${VERSION}\"")
    message(FATAL_ERROR "the man page does not name version ${VERSION}")
  endif()
  if(NOT man MATCHES "\n\\.I ${prefix}/share/doc/keldap/help/\n")
    message(FATAL_ERROR "the man page's FILES do not give the help under ${prefix}")
  endif()
  if(man MATCHES "@[A-Z_]+@")
    message(FATAL_ERROR "the man page still holds a placeholder: ${CMAKE_MATCH_0}")
  endif()
endforeach()
