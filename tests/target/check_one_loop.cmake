# cmake -DNM=<nm> -DPROGRAM=<elf> -P check_one_loop.cmake
#
# Fails unless the program links exactly one of the table's loops, and neither the table of paths
# nor an atomic operation: a firmware that calls the C API's loop takes that loop alone.
execute_process(COMMAND ${NM} -C ${PROGRAM} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} ${PROGRAM} failed")
endif()
set(loops "")
foreach(loop inverseParkScalar inverseParkPortable wideArmLoop)
  if(listing MATCHES "bqx::${loop}\\(")
    list(APPEND loops ${loop})
  endif()
endforeach()
list(LENGTH loops count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "${PROGRAM} links ${count} loops of the table (${loops}), not one")
endif()
foreach(unwanted "kPaths" "atomic" "__sync_")
  if(listing MATCHES "${unwanted}")
    message(FATAL_ERROR "${PROGRAM} links ${unwanted}: the table's choice was not fixed")
  endif()
endforeach()
message(STATUS "${PROGRAM} links one loop: ${loops}")
