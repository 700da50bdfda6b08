# cmake -DKERNEL_DIR=<dir> [-DFAST_PATHS=ON] -P check_kernel_purity.cmake
#
# Fails when a kernel file includes anything but a standard header or a kernel header, or names
# a 64-bit integer or floating-point type outside comments.
#
# With FAST_PATHS on, the directory holds the fast paths: they may use 64-bit integers and the
# x86 intrinsic headers, and, like the kernel, no floating-point type, no I/O or allocation
# header and no allocation call.
file(GLOB sources "${KERNEL_DIR}/*.h" "${KERNEL_DIR}/*.cpp")
if(FAST_PATHS)
  set(standard_headers
    array atomic bit climits cstddef cstdint limits span type_traits utility emmintrin.h immintrin.h
    arm_mve.h)
  set(wide_types "long double|float|double")
  set(kernel_include "^\"kernel/(fastpath/)?[A-Za-z0-9_]+\\.h\"$")
else()
  set(standard_headers
    algorithm array bit cassert cerrno climits cstddef cstdint cstdio cstdlib cstring limits
    compare concepts numeric span type_traits utility)
  set(wide_types "u?int64_t|u?int_least64_t|u?int_fast64_t|long long|float|double")
  set(kernel_include "^\"kernel/[A-Za-z0-9_]+\\.h\"$")
endif()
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
      elseif(NOT target MATCHES "${kernel_include}")
        string(APPEND failures "${name}:${number}: includes ${target}, not a kernel header\n")
      endif()
    endif()
    if(code MATCHES "(^|[^A-Za-z0-9_])(${wide_types})([^A-Za-z0-9_]|$)")
      string(APPEND failures "${name}:${number}: uses ${CMAKE_MATCH_2}\n")
    endif()
    if(code MATCHES "(^|[^A-Za-z0-9_])(new|delete|malloc|calloc|realloc|free)[ \t]*[(\\[]|(^|[^A-Za-z0-9_:])new[ \t]+[A-Za-z]")
      string(APPEND failures "${name}:${number}: allocates or frees memory\n")
    endif()
  endforeach()
endforeach()
list(LENGTH sources count)
if(failures)
  message(FATAL_ERROR "kernel purity check failed:\n${failures}")
endif()
message(STATUS "kernel purity: ${count} files checked")
