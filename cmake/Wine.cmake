# Cross-built Windows test executables run under Wine, in a prefix of their
# own inside the build tree.
if(CMAKE_CROSSCOMPILING AND WIN32)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh
      ${CMAKE_BINARY_DIR}/wineprefix ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
endif()
