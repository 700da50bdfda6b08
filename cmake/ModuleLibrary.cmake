# bqx_module_library(name [sources...]): one layer of the module as a static
# library. Tests link it; the shared module wraps the top one.
function(bqx_module_library name)
  add_library(${name} STATIC ${ARGN})
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  # Every call arrives on the host's thread, one at a time: local statics need
  # no guard. A guard would also pull the runtime's thread support into the
  # DLL, whose static copy takes a TLS slot on every load that no unload gives
  # back.
  target_compile_options(${name} PRIVATE
    $<$<CXX_COMPILER_ID:GNU,Clang>:-fno-exceptions -fno-rtti -fno-threadsafe-statics>)
  bqx_warnings(${name})
endfunction()

# bqx_module_file(target NAME name [OUTPUT_DIRECTORY dir]): what makes a MODULE target a
# module file a host loads: the block's name as its whole file name (no "lib" prefix: the
# initialization call compares the file name with the block's name), hidden symbols, and no
# search path, neither in the build tree nor installed (the host has loaded its libraries
# before it loads a module).
function(bqx_module_file target)
  cmake_parse_arguments(ARG "" "NAME;OUTPUT_DIRECTORY" "" ${ARGN})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${ARG_NAME}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    INSTALL_RPATH "")
  if(ARG_OUTPUT_DIRECTORY)
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY})
  endif()
  bqx_warnings(${target})
endfunction()

# bqx_add_block_module(target BLOCK block HEADER header DESCRIPTOR name [NAME file-name]
#                      [OUTPUT_DIRECTORY dir] [SOURCES extra...]):
# a module of the gateway and one block. BLOCK is the block's library, HEADER the header that
# declares its descriptor, DESCRIPTOR the descriptor's qualified name, NAME the block's name
# (the target's name by default). Two targets come of it:
#   <target>_entry  kivFunction for this block (gateway/corvane/module_entry.cpp), a static
#                   library with the gateway and the block, for tests that call it linked;
#   <target>        the module file, exporting kivFunction alone.
# SOURCES go into the module file itself, ahead of every library (a test module may replace
# a function of a layer that way).
function(bqx_add_block_module target)
  cmake_parse_arguments(ARG "" "BLOCK;HEADER;DESCRIPTOR;NAME;OUTPUT_DIRECTORY" "SOURCES" ${ARGN})
  if(NOT ARG_NAME)
    set(ARG_NAME ${target})
  endif()
  bqx_module_library(${target}_entry ${PROJECT_SOURCE_DIR}/gateway/corvane/module_entry.cpp)
  target_compile_definitions(${target}_entry PRIVATE
    "BQX_BLOCK_HEADER=\"${ARG_HEADER}\"" "BQX_BLOCK_DESCRIPTOR=${ARG_DESCRIPTOR}")
  target_link_libraries(${target}_entry PUBLIC gateway ${ARG_BLOCK})

  # The version note (gateway/version_note.h) carries the project's version
  # in the module's image, where a host reads it without a further export.
  add_library(${target} MODULE ${PROJECT_SOURCE_DIR}/gateway/corvane/module_start.cpp
    ${PROJECT_SOURCE_DIR}/gateway/corvane/version_note.cpp ${ARG_SOURCES})
  target_compile_definitions(${target} PRIVATE BQX_MODULE_VERSION="${PROJECT_VERSION}")
  bqx_module_file(${target} NAME ${ARG_NAME} OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY})
  target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}_entry>")
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(exports ${PROJECT_SOURCE_DIR}/gateway/corvane/exports.map)
    target_link_options(${target} PRIVATE -Wl,--version-script=${exports} -Wl,--no-undefined)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${exports})
  endif()
endfunction()
