# cmake -DTOOLBOX=dir -DSCILAB=scilab-adv-cli -DXVFB_RUN=xvfb-run -DHOME_DIR=dir
#       -P build_toolbox.cmake
#
# Builds the toolbox in TOOLBOX with Scilab's Java side and a display that
# xvfb-run stands in for, in one Scilab session: the library of its
# functions in TOOLBOX/macros/ (compiled so, the same functions give the
# same bytes; scilab-cli's compiled functions differ from run to run) and,
# with Scilab's own help tools, its help in TOOLBOX/jar/. Those tools name a
# chapter's page after the MD5 of the folder the pages are built in, and the
# jar's search index holds that name, so the pages are built in one fixed
# folder, /tmp/brennoquax-help, the same for every build tree and machine; a
# lock keeps builds that run at once out of each other's way. Scilab writes
# its settings into HOME_DIR.
cmake_minimum_required(VERSION 3.25)
set(stage /tmp/brennoquax-help)
file(LOCK ${stage}.lock GUARD PROCESS TIMEOUT 600 RESULT_VARIABLE locked)
if(NOT locked EQUAL 0)
  message(FATAL_ERROR "cannot lock ${stage}.lock: ${locked}")
endif()
file(REMOVE_RECURSE ${stage})
if(EXISTS ${stage})
  message(FATAL_ERROR "cannot remove ${stage}, where the help is built: remove it")
endif()
# The pages, their builder scripts and the images they show.
file(COPY ${TOOLBOX}/help ${TOOLBOX}/images DESTINATION ${stage})
file(REMOVE_RECURSE ${stage}/help/en_US/master_help.xml ${stage}/help/en_US/scilab_en_US_help)
file(MAKE_DIRECTORY ${HOME_DIR})
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY HOME=${HOME_DIR} SCIHOME=${HOME_DIR}
          TMPDIR=${HOME_DIR} ${XVFB_RUN} -a ${SCILAB} -nb -quit
          -e "tbx_builder_macros(\"${TOOLBOX}\"); exec(\"${stage}/help/builder_help.sce\", -1);"
  INPUT_FILE /dev/null OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT EXISTS ${stage}/jar/scilab_en_US_help.jar)
  message(FATAL_ERROR "the toolbox did not build (${rc}):\n${log}")
endif()
file(COPY ${stage}/jar/scilab_en_US_help.jar DESTINATION ${TOOLBOX}/jar)
file(REMOVE_RECURSE ${stage})
