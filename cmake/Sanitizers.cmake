# AddressSanitizer and UndefinedBehaviorSanitizer for the whole build, with no
# recovery: the first report ends the process and fails its test.
if(BQX_SANITIZE)
  set(BQX_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all
      -fno-omit-frame-pointer)
  add_compile_options(${BQX_SANITIZER_FLAGS})
  add_link_options(${BQX_SANITIZER_FLAGS})
endif()
