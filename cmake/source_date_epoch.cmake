# The time every file and archive member of a package carries, so that a
# build of the same source gives the same bytes at any time: the environment's
# SOURCE_DATE_EPOCH when it is set, else the time of the source's last commit.
# Included by the scripts that stamp what ships (cmake -P).
#
# bqx_source_date_epoch(OUT SOURCE_DIR): OUT is that time in seconds since 1970.
function(bqx_source_date_epoch out source_dir)
  if(DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    set(epoch "$ENV{SOURCE_DATE_EPOCH}")
  else()
    find_program(git git)
    if(git)
      execute_process(COMMAND ${git} -C ${source_dir} log -1 --format=%ct
                      OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                      RESULT_VARIABLE rc ERROR_QUIET)
    endif()
    if(NOT git OR NOT rc EQUAL 0)
      message(FATAL_ERROR "${source_dir} is no git checkout: set SOURCE_DATE_EPOCH to the time "
                          "of the source's release, in seconds since 1970")
    endif()
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH '${epoch}' is not a number of seconds")
  endif()
  set(${out} ${epoch} PARENT_SCOPE)
endfunction()
