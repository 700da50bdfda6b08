# Warnings for every target of the project; errors where BQX_WERROR is on.
function(bqx_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${BQX_WERROR}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
      $<$<BOOL:${BQX_WERROR}>:-Werror>)
  endif()
endfunction()
