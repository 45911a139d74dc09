# Installation: the program, its desktop entry, icons, metainfo, man page and help document,
# and the Debian package (make deb).
include(GNUInstallDirs)

set(KELDAP_DESKTOP_DIR ${CMAKE_SOURCE_DIR}/resources/desktop)
install(FILES ${KELDAP_DESKTOP_DIR}/keldap.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${KELDAP_DESKTOP_DIR}/io.github.keldap.Keldap.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${KELDAP_DESKTOP_DIR}/keldap.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(EXISTS ${CMAKE_SOURCE_DIR}/resources/help)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/help/ DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/keldap/help)
endif()

# The icon: the scalable drawing, and PNGs of the usual sizes made from it at build time.
set(KELDAP_ICON_SVG ${CMAKE_SOURCE_DIR}/resources/icon0.svg)
if(EXISTS ${KELDAP_ICON_SVG})
  install(FILES ${KELDAP_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME keldap.svg)
  find_program(RSVG_CONVERT rsvg-convert)
  if(RSVG_CONVERT)
    set(icon_pngs)
    foreach(size 16 32 48 64 128 256)
      set(png ${CMAKE_BINARY_DIR}/icons/${size}/keldap.png)
      add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}
        COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${KELDAP_ICON_SVG}
        DEPENDS ${KELDAP_ICON_SVG} VERBATIM)
      list(APPEND icon_pngs ${png})
      install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
    add_custom_target(keldap_icons ALL DEPENDS ${icon_pngs})
  endif()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME keldap)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "KELDAP developers <keldap@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Sound recorder and player with a level meter")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The codec libraries are opened on first use, so dpkg-shlibdeps does not see them: name them.
set(ffmpeg_packages)
foreach(lib avutil swresample avcodec avformat)
  string(REGEX MATCH "^[0-9]+" major "${FFMPEG_lib${lib}_VERSION}")
  list(APPEND ffmpeg_packages "lib${lib}${major}")
endforeach()
list(JOIN ffmpeg_packages ", " ffmpeg_packages)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic | fonts-noto-cjk, qt6-qpa-plugins, ${ffmpeg_packages}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
