# The archives that ship, rewritten so that their bytes depend on their
# members alone (cmake/normalize_archive.py: sorted members, the source's
# time for every member, owner 0, no names):
#   cpack runs it after it packed, for every package (CPACK_POST_BUILD_SCRIPTS,
#   with CPACK_PACKAGE_FILES and the CPACK_BQX_* variables of Packaging.cmake);
#   cmake -DFILES=a|b -DPYTHON=... -DSOURCE_DIR=... -P normalize_archives.cmake
#   for an archive the build makes (the toolbox's help).
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/source_date_epoch.cmake)
if(DEFINED CPACK_PACKAGE_FILES)
  set(files ${CPACK_PACKAGE_FILES})
  set(PYTHON ${CPACK_BQX_PYTHON})
  set(SOURCE_DIR ${CPACK_BQX_SOURCE_DIR})
else()
  string(REPLACE "|" ";" files "${FILES}")
endif()
bqx_source_date_epoch(epoch ${SOURCE_DIR})
execute_process(COMMAND ${PYTHON} ${CMAKE_CURRENT_LIST_DIR}/normalize_archive.py ${epoch} ${files}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "normalize_archive.py failed on ${files}")
endif()
