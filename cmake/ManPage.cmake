# simhost's manual page, made from its own help by help2man (Debian: help2man)
# and installed in section 1. A Windows build has none: it cannot run the
# program it builds, and Windows has no manual pages.
if(WIN32)
  return()
endif()
find_program(BQX_HELP2MAN help2man)
if(NOT BQX_HELP2MAN)
  message(FATAL_ERROR "help2man not found (Debian: help2man): it makes simhost's manual page")
endif()
set(bqx_man_page ${PROJECT_BINARY_DIR}/generated/simhost.1)
add_custom_command(
  OUTPUT ${bqx_man_page}
  COMMAND ${CMAKE_COMMAND} -DSIMHOST=$<TARGET_FILE:simhost> -DHELP2MAN=${BQX_HELP2MAN}
          -DOUTPUT=${bqx_man_page} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
          -P ${PROJECT_SOURCE_DIR}/cmake/make_man_page.cmake
  DEPENDS simhost ${PROJECT_SOURCE_DIR}/cmake/make_man_page.cmake
          ${PROJECT_SOURCE_DIR}/cmake/source_date_epoch.cmake
  COMMENT "simhost's manual page")
add_custom_target(simhost_man_page ALL DEPENDS ${bqx_man_page})
install(FILES ${bqx_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
