# AddressSanitizer and UndefinedBehaviorSanitizer for the whole build, with no
# recovery: the first report ends the process and fails its test. Signed
# overflow stays undefined (no -fwrapv), so the sanitizer sees every one.
#
# Beyond -fsanitize=undefined: float-cast-overflow (a double converted to an
# integer type that cannot hold it; gcc leaves it out of "undefined") and,
# with clang, the implicit-conversion checks (an implicit integer conversion
# that changes the value: truncation or a change of sign). Code in system
# headers is exempt from the latter.
if(BQX_SANITIZE)
  set(BQX_SANITIZER_FLAGS -fsanitize=address,undefined,float-cast-overflow
      -fno-sanitize-recover=all -fno-omit-frame-pointer)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    list(APPEND BQX_SANITIZER_FLAGS -fsanitize=implicit-conversion
         -fsanitize-ignorelist=${CMAKE_CURRENT_LIST_DIR}/sanitizer_ignore.txt)
  endif()
  add_compile_options(${BQX_SANITIZER_FLAGS})
  add_link_options(${BQX_SANITIZER_FLAGS})
endif()

# The fuzz build (clang): every target is compiled with libFuzzer's coverage
# instrumentation; only the fuzz targets themselves link libFuzzer's main.
if(BQX_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "BQX_BUILD_FUZZ needs clang (libFuzzer)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
