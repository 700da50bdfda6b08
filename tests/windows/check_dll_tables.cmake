# cmake -DOBJDUMP=... -DDLL=... -DFORMAT=pei-i386|pei-x86-64 -DEXPORTS=a|b
#       -DHOST_DLLS=x.dll|y.dll -DVERSION=x.y.z -P check_dll_tables.cmake
#
# Reads the export and import tables of a Windows DLL of the object format
# FORMAT (32-bit or 64-bit) and fails unless
# the DLL exports exactly EXPORTS (by name, undecorated) and imports from
# nothing but system DLLs and HOST_DLLS. A runtime DLL of the compiler
# (libstdc++, libgcc, winpthread) among the imports means it was not linked in.
# An import of TlsAlloc means the static runtime's thread support was linked
# in: it takes a TLS slot on every load that no unload frees, so a host that
# reloads the module runs out of slots after about a thousand loads. Without
# an import of DisableThreadLibraryCalls the module's own DllMain is missing
# (the runtime's empty default took its place). The version resource must
# hold the fixed file information and VERSION as its file and product version.
cmake_minimum_required(VERSION 3.25)

foreach(var OBJDUMP DLL FORMAT EXPORTS HOST_DLLS VERSION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_dll_tables: ${var} is not set")
  endif()
endforeach()
string(REPLACE "|" ";" expected_exports "${EXPORTS}")
string(REPLACE "|" ";" host_dlls "${HOST_DLLS}")
string(TOLOWER "${host_dlls}" host_dlls)
# The system DLLs a MinGW-built DLL may import: the kernel and the C runtime.
set(system_dlls kernel32.dll msvcrt.dll ucrtbase.dll)
set(forbidden_functions TlsAlloc FlsAlloc)
set(required_functions DisableThreadLibraryCalls)

execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed (${rc})")
endif()
if(NOT dump MATCHES "file format ${FORMAT}\n")
  message(FATAL_ERROR "${DLL} is not a Windows DLL of the format ${FORMAT}")
endif()

string(REPLACE "\n" ";" lines "${dump}")
set(section "")
set(address_entries 0)
set(exports "")
set(imports "")
set(current_dll "")
set(decorated "")
set(forbidden "")
set(functions "")
foreach(line IN LISTS lines)
  if(line MATCHES "^The Import Tables")
    set(section imports)
  elseif(line MATCHES "^Export Address Table")
    set(section export_addresses)
  elseif(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
    set(section export_names)
  elseif(line MATCHES "^[A-Z]")
    set(section "")
  elseif(section STREQUAL "imports" AND line MATCHES "^\tDLL Name: (.+)$")
    set(current_dll "${CMAKE_MATCH_1}")
    list(APPEND imports "${current_dll}")
  elseif(section STREQUAL "imports" AND line MATCHES "^\t[0-9a-f]+\t +[0-9]+  (.+)$")
    set(function "${CMAKE_MATCH_1}")
    list(APPEND functions "${function}")
    if(function MATCHES "@")
      list(APPEND decorated "${current_dll}!${function}")
    endif()
    if(function IN_LIST forbidden_functions)
      list(APPEND forbidden "${current_dll}!${function}")
    endif()
  elseif(section STREQUAL "export_addresses" AND line MATCHES "^\t\\[ *[0-9]+\\] ")
    math(EXPR address_entries "${address_entries} + 1")
  elseif(section STREQUAL "export_names" AND line MATCHES "^\t\\[ *[0-9]+\\] (.+)$")
    list(APPEND exports "${CMAKE_MATCH_1}")
  endif()
endforeach()

set(failures "")
list(SORT exports)
list(SORT expected_exports)
if(NOT exports STREQUAL expected_exports)
  list(APPEND failures "exports are [${exports}], expected [${expected_exports}]")
endif()
list(LENGTH expected_exports expected_count)
if(NOT address_entries EQUAL expected_count)
  list(APPEND failures
       "export address table has ${address_entries} entries, expected ${expected_count}")
endif()
foreach(dll IN LISTS imports)
  string(TOLOWER "${dll}" name)
  if(NOT name IN_LIST system_dlls AND NOT name IN_LIST host_dlls)
    list(APPEND failures "imports from ${dll}")
  endif()
endforeach()
if(decorated)
  list(APPEND failures "decorated (stdcall) imports: ${decorated}")
endif()
foreach(function IN LISTS required_functions)
  if(NOT function IN_LIST functions)
    list(APPEND failures "does not import ${function}")
  endif()
endforeach()
if(forbidden)
  list(APPEND failures "imports ${forbidden}: a TLS slot per load, never freed")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/version_resource.cmake)
check_version_resource(${DLL} ${VERSION} failures)

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "${DLL}:\n  ${text}")
endif()
message(STATUS "${DLL}: exports [${exports}]; imports [${imports}]")
