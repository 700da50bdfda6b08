# The layers and what each may use: the table ARCHITECTURE.md describes and the build checks
# (cmake/LayerCheck.cmake). A new folder or target needs its row here, or the configuration
# fails and names it. A row: the layer's targets, its source files, the project headers they
# may include, and what its targets may link.
include(${CMAKE_CURRENT_LIST_DIR}/LayerCheck.cmake)

# The headers every side of the host's interface shares.
set(bqx_host_interface_headers gateway/*.h)
# The stand-in host's libraries, which the module and the tools link as a host's.
set(bqx_host_libraries host/kiv/*.h host/vy/*.h host/fixedpoint/*.h)

# ---- the module, from the bottom up ---------------------------------------------------------
bqx_layer(host_interface
  TARGETS host_interface host_interface_header_check
  FILES   gateway/* gateway/header_check/*
  SEES    ${bqx_host_interface_headers}
  LINKS   host_interface)
bqx_layer(kernel
  TARGETS bqx_kernel
  FILES   kernel/*
  SEES    kernel/*
  LINKS)
bqx_layer(kernel_fastpath
  TARGETS bqx_kernel_fastpath
  FILES   kernel/fastpath/*
  SEES    kernel/* kernel/fastpath/*
  LINKS   bqx_kernel)
bqx_layer(kernel_c
  TARGETS bqx_kernel_c
  FILES   kernel/capi/*
  SEES    kernel/* kernel/fastpath/* kernel/capi/*
  LINKS   bqx_kernel_fastpath)
bqx_layer(fixpt
  TARGETS fixpt
  FILES   fixpt/*
  SEES    ${bqx_host_interface_headers} fixpt/*
  LINKS   host_interface fixedpoint kiv)
bqx_layer(block
  TARGETS block
  FILES   block/*
  SEES    ${bqx_host_interface_headers} fixpt/* kernel/* kernel/fastpath/* block/*
  LINKS   host_interface fixpt bqx_kernel_fastpath)
bqx_layer(gateway
  TARGETS gateway
  FILES   gateway/corvane/*
  SEES    ${bqx_host_interface_headers} gateway/corvane/*
  LINKS   host_interface kiv vy)
# A module: the gateway and one block (bqx_add_block_module). module_entry.cpp includes the
# block's descriptor header by name.
bqx_layer(module
  TARGETS brennoquax brennoquax_entry
  FILES
  SEES    ${bqx_host_interface_headers} gateway/corvane/* block/descriptor.h
  LINKS   gateway block brennoquax_entry)

# ---- the stand-in host ------------------------------------------------------------------------
bqx_layer(host_kiv
  TARGETS kiv
  FILES   host/kiv/*
  SEES    ${bqx_host_interface_headers} host/kiv/*
  LINKS   host_interface)
bqx_layer(host_vy
  TARGETS vy
  FILES   host/vy/*
  SEES    ${bqx_host_interface_headers} host/vy/*
  LINKS   host_interface)
bqx_layer(host_fixedpoint
  TARGETS fixedpoint
  FILES   host/fixedpoint/*
  SEES    ${bqx_host_interface_headers} host/fixedpoint/*
  LINKS   host_interface)
bqx_layer(host_sim
  TARGETS simhost_core
  FILES   host/sim/*
  SEES    ${bqx_host_interface_headers} host/kiv/*.h host/vy/*.h host/sim/*
  LINKS   host_interface kiv vy ${CMAKE_DL_LIBS})
# The host library: any block driven as a host drives it; it names no block.
bqx_layer(host_session
  TARGETS host_session
  FILES   host/session/*
  SEES    ${bqx_host_interface_headers} ${bqx_host_libraries} host/sim/* host/session/*
  LINKS   simhost_core kiv vy fixedpoint)
# simhost drives any module through the host library; of the inverse Park block its checker
# reads block/ports.h and block/descriptor.h, headers of constants.
bqx_layer(simhost
  TARGETS simhost_tool simhost
  FILES   host/simhost/*
  SEES    ${bqx_host_interface_headers} ${bqx_host_libraries} host/sim/* host/session/*
          host/simhost/* block/ports.h block/descriptor.h
  LINKS   host_session simhost_core simhost_tool kiv vy fixedpoint CLI11::CLI11)
bqx_layer(xcos
  TARGETS brennoquax_xcos
  FILES   host/xcos/**
  SEES    ${bqx_host_interface_headers} host/session/* host/xcos/**
  LINKS   host_session ${CMAKE_DL_LIBS})

# ---- tests, benchmarks, fuzz targets: each links the layer it tests ---------------------------
set(bqx_test_links GTest::*)
bqx_layer(tests_support
  TARGETS
  FILES   tests/support/*
  SEES    kernel/* tests/support/*
  LINKS)
bqx_layer(tests_model
  TARGETS
  FILES   tests/model/*
  SEES    ${bqx_host_interface_headers} block/ports.h host/fixedpoint/*.h host/sim/*.h tests/model/*
  LINKS)
bqx_layer(tests_kernel
  TARGETS kernel_*_test
  FILES   tests/kernel/*
  SEES    kernel/** tests/support/* tests/kernel/* host/sim/guarded_signal.h
  LINKS   bqx_kernel bqx_kernel_fastpath bqx_kernel_c ${bqx_test_links})
bqx_layer(tests_target
  TARGETS make_inverse_park_vectors inverse_park_target_test inverse_park_instruction_count
  FILES   tests/target/*
  SEES    kernel/* kernel/fastpath/* tests/support/* tests/target/*
  LINKS   bqx_kernel bqx_kernel_fastpath -Wl,--start-group -Wl,--end-group -lc -lrdimon)
bqx_layer(tests_fixpt
  TARGETS fixpt_*_test
  FILES   tests/fixpt/*
  SEES    ${bqx_host_interface_headers} fixpt/* host/fixedpoint/*.h host/kiv/*.h tests/fixpt/*
  LINKS   fixpt ${bqx_test_links})
bqx_layer(tests_block
  TARGETS block_*_test
  FILES   tests/block/*
  SEES    ${bqx_host_interface_headers} ${bqx_host_libraries} block/* fixpt/* kernel/*
          kernel/fastpath/* host/sim/* tests/support/*
  LINKS   block simhost_core ${bqx_test_links})
bqx_layer(tests_gateway
  TARGETS gateway_*_test
  FILES   tests/gateway/*
  SEES    ${bqx_host_interface_headers} ${bqx_host_libraries} gateway/corvane/* block/descriptor.h
          kernel/* kernel/fastpath/* host/sim/* tests/gateway/*
  LINKS   gateway brennoquax_entry simhost_core ${bqx_test_links})
bqx_layer(tests_copy_block
  TARGETS copy_block copy_block_module copy_block_module_entry copy_block_module_test
  FILES   tests/copy_block/*
  SEES    ${bqx_host_interface_headers} ${bqx_host_libraries} gateway/corvane/* block/descriptor.h
          host/sim/* tests/copy_block/*
  LINKS   host_interface gateway copy_block block copy_block_module_entry simhost_core
          ${bqx_test_links})
bqx_layer(tests_sum_block
  TARGETS sum_block sum_block_module sum_block_module_entry
  FILES   tests/sum_block/*
  SEES    ${bqx_host_interface_headers} gateway/corvane/* tests/sum_block/*
  LINKS   host_interface gateway sum_block sum_block_module_entry)
bqx_layer(tests_xcos
  TARGETS xcos_block_test
  FILES   tests/xcos/*
  SEES    tests/xcos/*
  LINKS   ${CMAKE_DL_LIBS} ${bqx_test_links})
bqx_layer(tests_host
  TARGETS host_*_test
  FILES   tests/host/*
  SEES    ${bqx_host_interface_headers} ${bqx_host_libraries} host/sim/*
  LINKS   kiv vy simhost_core ${bqx_test_links})
bqx_layer(tests_tools
  TARGETS simhost_*_test refusing_module skewed_module skewed_module_entry fake_gnuplot
  FILES   tests/tools/*
  SEES    ${bqx_host_interface_headers} ${bqx_host_libraries} gateway/corvane/* block/*
          kernel/* kernel/fastpath/* host/sim/* host/session/* host/simhost/* tests/support/*
          tests/tools/*
  LINKS   simhost_tool host_session host_interface vy gateway block skewed_module_entry bqx_kernel
          ${bqx_test_links})
bqx_layer(tests_sessions
  TARGETS session_checker load_cycles allocation_counter allocation_counter_test
          allocating_module
  FILES   tests/sessions/*
  SEES    ${bqx_host_interface_headers} ${bqx_host_libraries} block/ports.h host/sim/*
          tests/model/* tests/support/* kernel/* tests/sessions/*
  LINKS   simhost_core fixedpoint kiv vy allocation_counter psapi)
bqx_layer(bench
  TARGETS bqx_bench angle_sweep path_sweep
  FILES   bench/**
  SEES    ${bqx_host_interface_headers} ${bqx_host_libraries} gateway/corvane/* block/*
          fixpt/* kernel/* kernel/fastpath/* host/sim/* host/session/* host/simhost/*
          tests/support/*
  LINKS   brennoquax_entry simhost_core host_session bqx_kernel bqx_kernel_fastpath benchmark::*
          Threads::Threads)
bqx_layer(fuzz
  TARGETS *_fuzz
  FILES   fuzz/*
  SEES    ${bqx_host_interface_headers} ${bqx_host_libraries} gateway/corvane/* block/*
          fixpt/* kernel/* kernel/fastpath/* host/sim/* tests/model/* tests/support/* fuzz/*
  LINKS   bqx_kernel_fastpath block brennoquax_entry simhost_core)
# The firmware example is a project of its own, over the installed kernel's C API.
bqx_layer(examples
  TARGETS
  FILES   examples/**
  SEES    kernel/capi/*
  LINKS)
