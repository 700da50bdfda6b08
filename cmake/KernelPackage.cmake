# The install component kernel: what a firmware or any other outside project needs to build
# with the kernel. Installed only when asked for (cmake --install <build> --component kernel),
# never with the module and the tools. Headers under include/brennoquax (included as
# <brennoquax/kernel/...>; the C++ headers include each other as "kernel/..."), the three
# static libraries, and the package brennoquax for find_package, with the imported target
# brennoquax::kernel (the C API; the C++ API comes with it) and a version file:
#   find_package(brennoquax 0.1 REQUIRED COMPONENTS kernel)
#   target_link_libraries(firmware PRIVATE brennoquax::kernel)
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# A build for one Cortex-M core puts its libraries and package under lib/<core>, so that the
# packages of several cores share one tree and one set of headers (the Arm package of
# scripts/package); find_package looks there with the toolchain file's library architecture.
if(CMAKE_SYSTEM_NAME STREQUAL "Generic" AND BQX_ARM_CPU)
  set(bqx_kernel_libdir lib/${BQX_ARM_CPU})
else()
  set(bqx_kernel_libdir ${CMAKE_INSTALL_LIBDIR})
endif()
set(bqx_kernel_package_dir ${bqx_kernel_libdir}/cmake/brennoquax)

install(TARGETS bqx_kernel bqx_kernel_fastpath bqx_kernel_c EXPORT brennoquaxKernel
        ARCHIVE DESTINATION ${bqx_kernel_libdir} COMPONENT kernel EXCLUDE_FROM_ALL)
install(FILES kernel/q_arith.h kernel/sin_table.h kernel/trig.h kernel/inverse_park.h
              kernel/inverse_park_lanes.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/brennoquax/kernel COMPONENT kernel EXCLUDE_FROM_ALL)
install(FILES kernel/fastpath/inverse_park_paths.h kernel/fastpath/one_element.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/brennoquax/kernel/fastpath COMPONENT kernel EXCLUDE_FROM_ALL)
install(FILES kernel/capi/bqx_kernel.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/brennoquax/kernel/capi COMPONENT kernel EXCLUDE_FROM_ALL)
install(EXPORT brennoquaxKernel NAMESPACE brennoquax:: FILE brennoquaxKernelTargets.cmake
        DESTINATION ${bqx_kernel_package_dir} COMPONENT kernel EXCLUDE_FROM_ALL)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/brennoquaxConfig.cmake.in
  ${PROJECT_BINARY_DIR}/generated/brennoquaxConfig.cmake
  INSTALL_DESTINATION ${bqx_kernel_package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/generated/brennoquaxConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/generated/brennoquaxConfig.cmake
              ${PROJECT_BINARY_DIR}/generated/brennoquaxConfigVersion.cmake
        DESTINATION ${bqx_kernel_package_dir} COMPONENT kernel EXCLUDE_FROM_ALL)

# A tree for Cortex-M cores also gets, the same from every core: the package that chooses the
# firmware's core (lib/cmake/brennoquax, found with CMAKE_PREFIX_PATH alone and a firmware's own
# toolchain file) and the kernel's toolchain file (cmake/toolchain-arm-none-eabi.cmake).
if(CMAKE_SYSTEM_NAME STREQUAL "Generic" AND BQX_ARM_CPU)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/arm-package/brennoquaxConfig.cmake
                ${PROJECT_BINARY_DIR}/generated/brennoquaxConfigVersion.cmake
          DESTINATION lib/cmake/brennoquax COMPONENT kernel EXCLUDE_FROM_ALL)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/toolchain-arm-none-eabi.cmake
          DESTINATION cmake COMPONENT kernel EXCLUDE_FROM_ALL)
endif()
