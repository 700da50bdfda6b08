# Installation in components, laid out as cmake/Shipping.cmake says:
#   module  the module file and the deployment guide, all a host needs;
#   tools   simhost with its manual page, the stand-in host's libraries it runs
#           on, the simhost guide and the change log, to try the block or
#           check a deployment;
#   python  the Python package brennoquax (where the build has it), also the
#           content of the wheel that scripts/package builds;
#   xcos    the block in Xcos: the Scilab toolbox and its block's library,
#           which runs on the module and the stand-in host's libraries of the
#           other two (built where Scilab is, host/xcos).
# The layout is the one docs/deployment.md shows; the shipping tests compare.

# The version resource of the Windows module: file and product version from
# the project's version.
bqx_version_resource(brennoquax "brennoquax: fixed-point inverse Park block")

# The deployment guide as it ships: the release in its title.
set(bqx_guide_title "# Deploying brennoquax into a host")
file(READ ${PROJECT_SOURCE_DIR}/docs/deployment.md bqx_guide)
string(FIND "${bqx_guide}" "${bqx_guide_title}\n" bqx_at)
if(NOT bqx_at EQUAL 0)
  message(FATAL_ERROR "docs/deployment.md does not begin with \"${bqx_guide_title}\"")
endif()
string(REPLACE "${bqx_guide_title}" "# Deploying brennoquax ${PROJECT_VERSION} into a host"
       bqx_guide "${bqx_guide}")
file(WRITE ${PROJECT_BINARY_DIR}/generated/deployment.md "${bqx_guide}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/docs/deployment.md)

install(TARGETS brennoquax LIBRARY DESTINATION ${BQX_INSTALL_MODULEDIR} COMPONENT module)
install(FILES ${PROJECT_BINARY_DIR}/generated/deployment.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT module)

if(TARGET simhost)
  install(TARGETS simhost RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  # On Windows the host libraries are runtime files (the DLLs, beside simhost;
  # their import libraries stay behind), elsewhere library files.
  install(TARGETS kiv vy fixedpoint
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT tools)
  # The other documents that ship (the simhost guide and its images), each in
  # the folder it has below docs/, and the change log.
  set(bqx_docs ${BQX_PACKAGED_DOCS})
  list(REMOVE_ITEM bqx_docs docs/deployment.md)
  foreach(doc IN LISTS bqx_docs)
    file(RELATIVE_PATH bqx_doc_dir ${PROJECT_SOURCE_DIR}/docs ${PROJECT_SOURCE_DIR}/${doc})
    get_filename_component(bqx_doc_dir ${bqx_doc_dir} DIRECTORY)
    install(FILES ${PROJECT_SOURCE_DIR}/${doc}
            DESTINATION ${CMAKE_INSTALL_DOCDIR}/${bqx_doc_dir} COMPONENT tools)
  endforeach()
  install(FILES ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR}
          COMPONENT tools)
  include(cmake/ManPage.cmake)
endif()

# The Python package: the extension and the package's files, as the build tree
# lays them out in python/brennoquax.
if(TARGET bqx_python)
  install(TARGETS bqx_python LIBRARY DESTINATION ${BQX_INSTALL_PYTHONDIR}/brennoquax
          COMPONENT python)
  list(TRANSFORM BQX_PYTHON_PACKAGE_FILES PREPEND ${BQX_PYTHON_PACKAGE_DIR}/
       OUTPUT_VARIABLE bqx_python_files)
  install(FILES ${bqx_python_files} DESTINATION ${BQX_INSTALL_PYTHONDIR}/brennoquax
          COMPONENT python)
endif()

if(TARGET brennoquax_xcos)
  # The toolbox as its builder left it in the build's xcos/ folder, less what
  # the help build leaves behind besides jar/, with the start that finds the
  # library from the installed toolbox.
  install(TARGETS brennoquax_xcos LIBRARY DESTINATION ${BQX_INSTALL_MODULEDIR} COMPONENT xcos)
  install(DIRECTORY ${PROJECT_BINARY_DIR}/xcos/ DESTINATION ${BQX_INSTALL_TOOLBOXDIR}
          COMPONENT xcos
          REGEX "/etc/brennoquax\\.start$" EXCLUDE
          REGEX "/help/en_US/(master_help\\.xml|scilab_en_US_help)$" EXCLUDE)
  install(FILES ${PROJECT_BINARY_DIR}/generated/xcos/etc/brennoquax.start
          DESTINATION ${BQX_INSTALL_TOOLBOXDIR}/etc COMPONENT xcos)
endif()
