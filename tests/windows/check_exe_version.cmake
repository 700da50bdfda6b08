# cmake -DEXE=... -DVERSION=x.y.z -P check_exe_version.cmake
#
# Fails unless the Windows program EXE carries a version resource with
# VERSION as its file and product version.
cmake_minimum_required(VERSION 3.25)
foreach(var EXE VERSION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_exe_version: ${var} is not set")
  endif()
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/version_resource.cmake)
set(failures "")
check_version_resource(${EXE} ${VERSION} failures)
if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "${EXE}:\n  ${text}")
endif()
message(STATUS "${EXE}: version ${VERSION}")
