# The brennoquax package of a tree that holds the kernel for several Cortex-M cores (the Arm
# package: lib/<core>/cmake/brennoquax for each): found with CMAKE_PREFIX_PATH=<the tree> alone,
# it takes the package of the firmware's core, the first of
# - BRENNOQUAX_CPU (cortex-m4, say), when set;
# - CMAKE_LIBRARY_ARCHITECTURE, when it names a core of the tree (the kernel's own toolchain
#   file sets it to the core; find_package then finds lib/<core> without this file);
# - the -mcpu= of the C flags, then of the C++ flags (a firmware's own toolchain file), without
#   its feature suffixes (+nodsp, ...).
get_filename_component(_bqx_tree "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
file(GLOB _bqx_configs RELATIVE "${_bqx_tree}/lib" "${_bqx_tree}/lib/*/cmake/brennoquax/brennoquaxConfig.cmake")
set(_bqx_cores "")
foreach(_bqx_config IN LISTS _bqx_configs)
  string(REGEX REPLACE "/.*" "" _bqx_core "${_bqx_config}")
  list(APPEND _bqx_cores ${_bqx_core})
endforeach()

set(_bqx_cpu "")
set(_bqx_from "")
if(BRENNOQUAX_CPU)
  set(_bqx_cpu "${BRENNOQUAX_CPU}")
  set(_bqx_from "BRENNOQUAX_CPU")
elseif(CMAKE_LIBRARY_ARCHITECTURE IN_LIST _bqx_cores)
  set(_bqx_cpu "${CMAKE_LIBRARY_ARCHITECTURE}")
  set(_bqx_from "CMAKE_LIBRARY_ARCHITECTURE")
else()
  foreach(_bqx_flags IN ITEMS CMAKE_C_FLAGS CMAKE_CXX_FLAGS)
    if("${${_bqx_flags}}" MATCHES "(^| )-mcpu=([^ +]+)")
      set(_bqx_cpu "${CMAKE_MATCH_2}")
      set(_bqx_from "-mcpu= in ${_bqx_flags}")
      break()
    endif()
  endforeach()
endif()

list(JOIN _bqx_cores ", " _bqx_listed)
if(NOT _bqx_cpu)
  set(brennoquax_FOUND FALSE)
  set(brennoquax_NOT_FOUND_MESSAGE
    "${_bqx_tree} holds the kernel for ${_bqx_listed}: set BRENNOQUAX_CPU to the firmware's core, or give the compiler its -mcpu= in CMAKE_C_FLAGS")
elseif(NOT _bqx_cpu IN_LIST _bqx_cores)
  set(brennoquax_FOUND FALSE)
  set(brennoquax_NOT_FOUND_MESSAGE
    "${_bqx_tree} holds no kernel for ${_bqx_cpu} (from ${_bqx_from}), only for ${_bqx_listed}")
else()
  include("${_bqx_tree}/lib/${_bqx_cpu}/cmake/brennoquax/brennoquaxConfig.cmake")
endif()
unset(_bqx_tree)
unset(_bqx_configs)
unset(_bqx_config)
unset(_bqx_core)
unset(_bqx_cores)
unset(_bqx_cpu)
unset(_bqx_from)
unset(_bqx_flags)
unset(_bqx_listed)
