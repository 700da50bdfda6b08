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

# The module's version resource is compiled by the cross toolchain's windres.
if(WIN32)
  enable_language(RC)
endif()
