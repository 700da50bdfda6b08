# cmake -DSIMHOST=path -DHELP2MAN=path -DOUTPUT=simhost.1 -DSOURCE_DIR=path
#       -P make_man_page.cmake
#
# The manual page of simhost, made by help2man from simhost's own --help and
# --version, with a section per command made from that command's --help, so
# that the page says what the program says and nothing else. Its date is the
# source's (SOURCE_DATE_EPOCH, which help2man reads), not the build's.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/source_date_epoch.cmake)
bqx_source_date_epoch(epoch ${SOURCE_DIR})
set(ENV{SOURCE_DATE_EPOCH} ${epoch})

# help(OUT ARGS...): what simhost ARGS prints; fails when it fails.
function(help out)
  execute_process(COMMAND ${SIMHOST} ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${SIMHOST} ${ARGN} failed (${rc})")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# roff(OUT TEXT): TEXT as lines a manual page shows as they are.
function(roff out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

help(top --help)
# simhost's own version, the first line of --version: the lines after it name
# the module it would load, which is no part of the page.
help(versions --version)
string(REGEX REPLACE "\n.*" "" version_line "${versions}")
string(FIND "${top}" "\nSubcommands:\n" at)
if(at LESS 0)
  message(FATAL_ERROR "${SIMHOST} --help lists no subcommands")
endif()
string(SUBSTRING "${top}" ${at} -1 listing)
string(REGEX MATCHALL "\n  [a-z]+ " commands "${listing}")
string(REGEX REPLACE "[\n ]" "" commands "${commands}")

get_filename_component(dir ${OUTPUT} DIRECTORY)
set(include_file ${dir}/simhost.h2m)
set(text "[COMMANDS]\n")
foreach(command IN LISTS commands)
  help(command_help ${command} --help)
  roff(command_help "${command_help}")
  string(APPEND text ".SS ${command}\n.nf\n${command_help}.fi\n")
endforeach()
string(APPEND text "[SEE ALSO]\nThe simhost guide, simhost.md, and the deployment guide, deployment.md,\n"
                   "in share/doc/brennoquax/ of the installed tree or package.\n")
file(WRITE ${include_file} "${text}")

execute_process(
  COMMAND ${HELP2MAN} --no-info --no-discard-stderr
          "--name=run the brennoquax inverse Park block as a simulation host does"
          "--version-string=${version_line}"
          --include=${include_file} --output=${OUTPUT} ${SIMHOST}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "help2man failed on ${SIMHOST} (${rc})")
endif()
