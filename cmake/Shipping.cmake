# What every shipped binary needs before any target exists.
#
# No binary carries a path of the build tree. The module has no run-time search
# path at all: the host has loaded its libraries before it loads the module, and
# on Windows the DLL imports them by name. The tools and tests find the stand-in
# host's libraries beside themselves, through $ORIGIN, in the build tree (where
# every binary lands in bin/) as in an installed tree.
# The build tree uses the installed search path: both hold every binary in
# bin/, and nothing has to be rewritten (or padded for that) at installation.
set(CMAKE_INSTALL_RPATH "$ORIGIN")
set(CMAKE_BUILD_WITH_INSTALL_RPATH ON)

# The version resources of the Windows binaries are compiled by the cross
# toolchain's windres.
if(WIN32)
  enable_language(RC)
endif()

# Gives a Windows binary a version resource: the project's version as file and
# product version, and `description`. Elsewhere it does nothing.
function(bqx_version_resource target description)
  if(NOT WIN32)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(BQX_RC_FILETYPE VFT_APP)
    set(suffix ${CMAKE_EXECUTABLE_SUFFIX})
  else()
    set(BQX_RC_FILETYPE VFT_DLL)
    set(suffix ${CMAKE_SHARED_MODULE_SUFFIX})
  endif()
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  set(BQX_RC_NAME ${name})
  set(BQX_RC_FILE ${name}${suffix})
  set(BQX_RC_DESCRIPTION "${description}")
  set(rc ${PROJECT_BINARY_DIR}/generated/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version_resource.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
