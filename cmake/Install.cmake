# Installation in two components:
#   module  the module file and its deployment note, all a host needs;
#   tools   simhost, the stand-in host's libraries it runs on, the README and
#           the change log, to try the block or check a deployment.
# Binaries go to bin/ (simhost finds the module and its libraries beside
# itself), the texts to the top of the prefix.

# The module carries no search path, neither in the build tree nor installed.
set_target_properties(brennoquax PROPERTIES INSTALL_RPATH "")

# The version resource of the Windows module: file and product version from
# the project's version.
bqx_version_resource(brennoquax "brennoquax: fixed-point inverse Park block")

# The deployment note is the deployment guide with the release in its title.
file(READ ${PROJECT_SOURCE_DIR}/docs/deployment.md bqx_guide)
string(FIND "${bqx_guide}" "\n" bqx_title_end)
string(SUBSTRING "${bqx_guide}" ${bqx_title_end} -1 bqx_guide)
file(WRITE ${PROJECT_BINARY_DIR}/generated/DEPLOYMENT.md
     "# brennoquax ${PROJECT_VERSION}: deployment note\n${bqx_guide}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/deployment.md)

install(TARGETS brennoquax LIBRARY DESTINATION bin COMPONENT module)
install(FILES ${PROJECT_BINARY_DIR}/generated/DEPLOYMENT.md DESTINATION . COMPONENT module)

if(TARGET simhost)
  install(TARGETS simhost RUNTIME DESTINATION bin COMPONENT tools)
  # On Windows the host libraries are runtime files (the DLLs; their import
  # libraries stay behind), elsewhere library files.
  install(TARGETS kiv vy fixedpoint
          RUNTIME DESTINATION bin COMPONENT tools
          LIBRARY DESTINATION bin COMPONENT tools)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
          DESTINATION . COMPONENT tools)
endif()
