# Run at install time (cmake/install.cmake): the man page with this version and the help folder
# under the prefix it is installed into, compressed, into the man folder.
set(KELDAP_HELP_DIR "${CMAKE_INSTALL_PREFIX}/${KELDAP_DOC_SUBDIR}/help/")
string(MD5 work "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(work "${KELDAP_MAN_WORK}/${work}")
configure_file("${KELDAP_MAN_SOURCE}" "${work}/keldap.1" @ONLY)
execute_process(COMMAND gzip -9nf keldap.1 WORKING_DIRECTORY "${work}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gzip of the man page failed: ${rc}")
endif()
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${KELDAP_MAN_SUBDIR}" TYPE FILE FILES "${work}/keldap.1.gz")
