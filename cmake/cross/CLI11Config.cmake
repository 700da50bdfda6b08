# CLI11 for cross builds. Debian's CLI11 is header-only, but its package points
# at /usr/include, which a cross build must not search (the build machine's C
# library lives there). This offers the same target with the CLI headers only.
if(NOT TARGET CLI11::CLI11)
  set(_bqx_cli11_headers ${CMAKE_BINARY_DIR}/cross-headers)
  file(MAKE_DIRECTORY ${_bqx_cli11_headers})
  file(CREATE_LINK /usr/include/CLI ${_bqx_cli11_headers}/CLI SYMBOLIC)
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES
    ${_bqx_cli11_headers})
endif()
set(CLI11_FOUND TRUE)
