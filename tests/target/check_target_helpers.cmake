# cmake -DNM=<nm> -DPROGRAM=<elf> -DKERNEL_OBJECTS=<obj>|<obj>... -P check_target_helpers.cmake
#
# Fails when the linked target program contains a run-time helper of the compiler for what the
# Cortex-M0 cannot do in one instruction: 64-bit integer arithmetic, division or floating
# point. The kernel needs none, so none may come in, not even through the test around it. The
# kernel's own objects (those of its three targets) must refer to no symbol outside them at
# all: any helper, or any other function, would show up there first.
set(helper_patterns
  # 64-bit integer products, shifts, comparisons and divisions
  "^__aeabi_(lmul|llsl|llsr|lasr|lcmp|ulcmp|ldivmod|uldivmod|ldiv0)$"
  "^__(mul|div|udiv|mod|umod|udivmod|divmod|ashl|ashr|lshr|neg|cmp|ucmp)di[0-9]$"
  # 32-bit division
  "^__aeabi_(idiv|uidiv|idivmod|uidivmod|idiv0)$"
  "^__(div|udiv|mod|umod)si3$"
  # floating point in software: arithmetic, comparisons and conversions
  "^__aeabi_(d|f|h|i2|ui2|l2|ul2)"
  "^__[a-z]+(sf|df|tf|hf)[0-9]$"
  "^__(float|fix)[a-z]*$")

execute_process(COMMAND ${NM} ${PROGRAM} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} ${PROGRAM} failed")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(failures "")
set(count 0)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "([^ ]+)$")
    continue()
  endif()
  set(name "${CMAKE_MATCH_1}")
  math(EXPR count "${count} + 1")
  foreach(pattern IN LISTS helper_patterns)
    if(name MATCHES "${pattern}")
      string(APPEND failures "${PROGRAM}: links the helper ${name}\n")
    endif()
  endforeach()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${NM} listed no symbols of ${PROGRAM}")
endif()

# symbol_names(object option out): the names nm lists for the object with the option, each
# with its line end (so that one name never matches a part of another).
function(symbol_names object option out)
  execute_process(COMMAND ${NM} ${option} ${object} OUTPUT_VARIABLE listing
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} ${object} failed")
  endif()
  string(REGEX MATCHALL "[^ \n]+\n" names "${listing}")
  set(${out} ${names} PARENT_SCOPE)
endfunction()

string(REPLACE "|" ";" objects "${KERNEL_OBJECTS}")
set(defined "")
foreach(object IN LISTS objects)
  symbol_names(${object} --defined-only names)
  list(APPEND defined ${names})
endforeach()
foreach(object IN LISTS objects)
  symbol_names(${object} --undefined-only names)
  set(outside "")
  foreach(name IN LISTS names)
    list(FIND defined "${name}" found)
    if(found EQUAL -1)
      string(STRIP "${name}" name)
      list(APPEND outside "${name}")
    endif()
  endforeach()
  if(outside)
    list(JOIN outside ", " outside)
    string(APPEND failures "${object}: refers to ${outside}, outside the kernel's objects\n")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "target helper check failed:\n${failures}")
endif()
message(STATUS "no helpers: ${count} symbols of the program, ${KERNEL_OBJECTS}")
