# cmake -DDIR=/abs/build/packages -P write_checksums.cmake
#
# Writes DIR/SHA256SUMS: the SHA-256 of every package in DIR, one line each
# in the form `sha256sum -c` reads ("HASH  FILE"), sorted by file name.
cmake_minimum_required(VERSION 3.25)
file(GLOB packages RELATIVE ${DIR} ${DIR}/*.tar.gz ${DIR}/*.zip ${DIR}/*.whl)
list(SORT packages)
if(NOT packages)
  message(FATAL_ERROR "${DIR} holds no package")
endif()
set(text "")
foreach(package IN LISTS packages)
  file(SHA256 ${DIR}/${package} hash)
  string(APPEND text "${hash}  ${package}\n")
endforeach()
file(WRITE ${DIR}/SHA256SUMS "${text}")
list(LENGTH packages count)
message(STATUS "${DIR}/SHA256SUMS: ${count} packages")
