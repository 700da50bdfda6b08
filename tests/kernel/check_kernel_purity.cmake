# cmake -DKERNEL_DIR=<dir> -P check_kernel_purity.cmake
#
# Fails when a kernel file includes anything but a standard header or a kernel header, or names
# a 64-bit integer or floating-point type outside comments.
file(GLOB sources "${KERNEL_DIR}/*.h" "${KERNEL_DIR}/*.cpp")
set(standard_headers
  algorithm array bit cassert cerrno climits cstddef cstdint cstdio cstdlib cstring limits
  compare concepts numeric span type_traits utility)
set(failures "")
foreach(path IN LISTS sources)
  get_filename_component(name "${path}" NAME)
  file(STRINGS "${path}" lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    string(REGEX REPLACE "//.*$" "" code "${line}")
    if(code MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"][^>\"]+[>\"])")
      set(target "${CMAKE_MATCH_1}")
      if(target MATCHES "^<(.+)>$")
        list(FIND standard_headers "${CMAKE_MATCH_1}" found)
        if(found EQUAL -1)
          string(APPEND failures
            "${name}:${number}: includes ${target}, not a standard header the kernel may use\n")
        endif()
      elseif(NOT target MATCHES "^\"kernel/[A-Za-z0-9_]+\\.h\"$")
        string(APPEND failures "${name}:${number}: includes ${target}, not a kernel header\n")
      endif()
    endif()
    set(wide_types "u?int64_t|u?int_least64_t|u?int_fast64_t|long long|float|double")
    if(code MATCHES "(^|[^A-Za-z0-9_])(${wide_types})([^A-Za-z0-9_]|$)")
      string(APPEND failures "${name}:${number}: uses ${CMAKE_MATCH_2}\n")
    endif()
  endforeach()
endforeach()
list(LENGTH sources count)
if(failures)
  message(FATAL_ERROR "kernel purity check failed:\n${failures}")
endif()
message(STATUS "kernel purity: ${count} files checked")
