# Installation: the program, its desktop entry, icons, metainfo, man page and help document,
# the copyright and changelog, and the Debian package (make deb).
include(GNUInstallDirs)

# Whoever builds a package to hand out names themselves here.
set(KELDAP_MAINTAINER "KELDAP developers <keldap@keldap.github.io>" CACHE STRING
    "The Maintainer of the Debian package and of its changelog")
set(KELDAP_DOC_SUBDIR ${CMAKE_INSTALL_DATADIR}/doc/keldap)

set(KELDAP_DESKTOP_DIR ${PROJECT_SOURCE_DIR}/resources/desktop)
install(FILES ${KELDAP_DESKTOP_DIR}/keldap.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${KELDAP_DESKTOP_DIR}/io.github.keldap.Keldap.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/help/ DESTINATION ${KELDAP_DOC_SUBDIR}/help)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/copyright DESTINATION ${KELDAP_DOC_SUBDIR})

# The man page names the version and where the help is, so it is written when it is installed:
# the prefix is known only then (cmake --install --prefix, the package's /usr).
install(CODE "
  set(KELDAP_MAN_SOURCE [==[${KELDAP_DESKTOP_DIR}/keldap.1]==])
  set(KELDAP_MAN_WORK [==[${PROJECT_BINARY_DIR}/man]==])
  set(KELDAP_VERSION [==[${PROJECT_VERSION}]==])
  set(KELDAP_DOC_SUBDIR [==[${KELDAP_DOC_SUBDIR}]==])
  set(KELDAP_MAN_SUBDIR [==[${CMAKE_INSTALL_MANDIR}/man1]==])
  include([==[${CMAKE_CURRENT_LIST_DIR}/manpage.cmake]==])
")

# The changelog, compressed as Debian keeps it.
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${PROJECT_BINARY_DIR}/doc/changelog @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/doc/changelog.gz
  COMMAND gzip -9nkf ${PROJECT_BINARY_DIR}/doc/changelog
  DEPENDS ${PROJECT_BINARY_DIR}/doc/changelog VERBATIM)
add_custom_target(keldap_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/doc/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/doc/changelog.gz DESTINATION ${KELDAP_DOC_SUBDIR})

# The icon: the scalable drawing, and PNGs of the usual sizes made from it at build time.
set(KELDAP_ICON_SVG ${PROJECT_SOURCE_DIR}/resources/icon0.svg)
install(FILES ${KELDAP_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME keldap.svg)
find_program(RSVG_CONVERT rsvg-convert)
if(RSVG_CONVERT)
  set(icon_pngs)
  foreach(size 16 32 48 64 128 256)
    set(png ${PROJECT_BINARY_DIR}/icons/${size}/keldap.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icons/${size}
      COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${KELDAP_ICON_SVG}
      DEPENDS ${KELDAP_ICON_SVG} VERBATIM)
    list(APPEND icon_pngs ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(keldap_icons ALL DEPENDS ${icon_pngs})
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME keldap)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${KELDAP_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sound recorder and player with a level meter")
set(CPACK_PACKAGE_DESCRIPTION "KELDAP is a small sound recorder and player for the desktop.
It records from the input device into RIFF WAVE files, streaming to the disk
or into memory, with a time limit and a paused standby start, and plays PCM
and compressed WAVE, MP3, RMP3 and Ogg Vorbis files at a chosen rate.
A two-channel level meter with peak hold shows what is heard, and a report of
the maximum level and the overloads ends each run. Its Information and Detail
dialogs describe a file's RIFF chunks and MPEG frame headers, and it repairs
WAVE files that an interrupted recording left with wrong sizes.
The interface is Japanese or English.")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://keldap.github.io/")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The codec libraries, libmpg123, libvorbis, libopus and libpulse are opened on first use, so
# dpkg-shlibdeps does not see them: name them.
set(ffmpeg_packages)
foreach(lib avutil swresample avcodec avformat)
  string(REGEX MATCH "^[0-9]+" major "${FFMPEG_lib${lib}_VERSION}")
  list(APPEND ffmpeg_packages "lib${lib}${major}")
endforeach()
list(APPEND ffmpeg_packages "libmpg123-0" "libvorbis0a" "libopus0" "libpulse0")
list(JOIN ffmpeg_packages ", " ffmpeg_packages)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic | fonts-noto-cjk, qt6-qpa-plugins, ${ffmpeg_packages}")
# The toolkit's own Japanese texts (file dialogs, box buttons); without them those stay English.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The package is this project's only when it is the top one: inside another, that project's own
# packaging is left alone.
if(PROJECT_IS_TOP_LEVEL)
  include(CPack)
endif()
