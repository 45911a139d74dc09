# Installs into a staging folder with DESTDIR and checks that every file a desktop needs is there.
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${OUT} ${CMAKE_COMMAND} --install ${BUILD} --prefix /usr
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed: ${rc}")
endif()
foreach(f bin/keldap share/applications/keldap.desktop share/metainfo/io.github.keldap.Keldap.metainfo.xml
          share/man/man1/keldap.1)
  if(NOT EXISTS ${OUT}/usr/${f})
    message(FATAL_ERROR "not installed: /usr/${f}")
  endif()
endforeach()
