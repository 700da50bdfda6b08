# simhost's manual page, written as a page (host/simhost/simhost.1.in) with
# the project's version put in, installed in section 1; and its bash
# completion, installed where bash-completion loads a command's completion
# from when the command is first completed. A Windows build has neither:
# Windows has no manual pages and no bash.
if(WIN32)
  return()
endif()
configure_file(${PROJECT_SOURCE_DIR}/host/simhost/simhost.1.in ${BQX_MAN_PAGE} @ONLY)
install(FILES ${BQX_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
install(FILES ${PROJECT_SOURCE_DIR}/host/simhost/simhost.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME simhost
        COMPONENT tools)
