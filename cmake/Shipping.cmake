# What every shipped binary needs before any target exists.
#
# The installed tree follows the platform's layout (GNUInstallDirs): programs
# in bin/, the stand-in host's libraries in lib/ (on Windows, DLLs beside the
# programs in bin/), the module in its plug-in folder lib/brennoquax/ (on
# Windows in bin/ as well), texts in share/doc/brennoquax/, the manual page
# in share/man/man1/ and the Scilab toolbox where Scilab keeps its own,
# share/scilab/contrib/brennoquax/ (its block's library beside the module).
include(GNUInstallDirs)
if(WIN32)
  set(BQX_INSTALL_MODULEDIR ${CMAKE_INSTALL_BINDIR})
else()
  set(BQX_INSTALL_MODULEDIR ${CMAKE_INSTALL_LIBDIR}/brennoquax)
endif()
# The Python package, where Debian's Python looks for packages of the system
# (/usr/lib/python3/dist-packages): a package unpacked into PREFIX imports with
# PYTHONPATH=PREFIX/lib/python3/dist-packages.
set(BQX_INSTALL_PYTHONDIR lib/python3/dist-packages)
set(BQX_INSTALL_TOOLBOXDIR ${CMAKE_INSTALL_DATADIR}/scilab/contrib/brennoquax)
# The documents that ship, in share/doc/brennoquax/ as they lie in docs/ (the
# guides and their images): links between them must stay inside this set.
set(BQX_PACKAGED_DOCS docs/deployment.md docs/simhost.md docs/images/simhost-run-plot.png
    docs/images/simhost-run-envelope.png docs/images/simhost-run-window.png
    docs/images/simhost-report-plot.png)
# simhost's manual page as the build writes it (cmake/ManPage.cmake).
set(BQX_MAN_PAGE ${PROJECT_BINARY_DIR}/generated/simhost.1)
# Where an installed simhost finds the module and the stand-in libraries,
# relative to its own folder.
file(RELATIVE_PATH BQX_MODULEDIR_FROM_BINDIR /${CMAKE_INSTALL_BINDIR} /${BQX_INSTALL_MODULEDIR})
file(RELATIVE_PATH bqx_libdir_from_bindir /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})

# No binary carries a path of the build tree. The module has no run-time search
# path at all: the host has loaded its libraries before it loads the module, and
# on Windows the DLL imports them by name. The tools and tests find the stand-in
# host's libraries through $ORIGIN: beside themselves in the build tree, where
# every binary lands in bin/, and in the library folder of an installed tree.
# The build tree uses the installed search path, so nothing has to be
# rewritten (or padded for that) at installation.
set(CMAKE_INSTALL_RPATH "$ORIGIN" "$ORIGIN/${bqx_libdir_from_bindir}")
set(CMAKE_BUILD_WITH_INSTALL_RPATH ON)

# No binary depends on the folders it was built in or the time it was built:
# the file names in debug information, __FILE__ and the like are those below
# the source root, and the build tree (the compilers' working folder
# included) is build/, whatever its name, so that the build-id the linker
# derives from an ELF file's bytes is the same for the same source in any
# folder; a Windows file carries no link time. (The build tree lies below the
# source root or elsewhere: its mapping, given last, is the one the compiler
# tries first.)
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
                    -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
if(WIN32)
  add_link_options(-Wl,--no-insert-timestamp)
endif()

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
