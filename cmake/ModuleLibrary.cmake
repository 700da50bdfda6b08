# bqx_module_library(name [sources...]): one layer of the module as a static
# library. Tests link it; the shared module wraps the top one.
function(bqx_module_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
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
