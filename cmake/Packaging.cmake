# Packages of the module and tools: a .tar.gz for Linux, a .zip for Windows,
# one archive holding both install components, named after the version and the
# host it fits (win32 or win64 for the Windows modules).
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(bqx_package_host win64)
  else()
    set(bqx_package_host win32)
  endif()
else()
  set(CPACK_GENERATOR TGZ)
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" bqx_package_host)
endif()

set(CPACK_PACKAGE_NAME brennoquax)
set(CPACK_PACKAGE_VENDOR brennoquax)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Fixed-point inverse Park block for a simulation host")
set(CPACK_PACKAGE_FILE_NAME brennoquax-${PROJECT_VERSION}-${bqx_package_host})
set(CPACK_COMPONENTS_ALL module tools)
# The Python package, in the Linux package (lib/python3/dist-packages/brennoquax).
if(TARGET bqx_python)
  list(APPEND CPACK_COMPONENTS_ALL python)
endif()
if(TARGET brennoquax_xcos)
  list(APPEND CPACK_COMPONENTS_ALL xcos)
endif()
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_STRIP_FILES ON)
# Every package rewritten after cpack made it, so that its bytes depend on
# what it holds alone: sorted members, owner 0, every time (the help jar's
# inside too) the source's SOURCE_DATE_EPOCH (cmake/normalize_archives.cmake).
find_package(Python3 COMPONENTS Interpreter REQUIRED)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/normalize_archives.cmake)
set(CPACK_BQX_PYTHON ${Python3_EXECUTABLE})
set(CPACK_BQX_SOURCE_DIR ${PROJECT_SOURCE_DIR})
# The packages of every preset land side by side.
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_SOURCE_DIR}/build/packages)
set(CPACK_OUTPUT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackConfig.cmake)
include(CPack)
