# Installs the build into a scratch prefix, checks that the installed Tcl
# package exports its two init functions and nothing else, and loads it from
# there.  Run with cmake -P and:
#   BUILD_DIR, SCRATCH_DIR, PACKAGE_DIR (under the prefix), TCLSH, NM
file(REMOVE_RECURSE ${SCRATCH_DIR})
set(prefix ${SCRATCH_DIR}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "install failed: ${err}")
endif()
foreach(installed libKestrane.so pkgIndex.tcl)
  if(NOT EXISTS ${prefix}/${PACKAGE_DIR}/kestrane0.0/${installed})
    message(FATAL_ERROR "not installed: ${PACKAGE_DIR}/kestrane0.0/${installed}")
  endif()
endforeach()
execute_process(COMMAND ${NM} -D --defined-only ${prefix}/${PACKAGE_DIR}/kestrane0.0/libKestrane.so
  RESULT_VARIABLE status OUTPUT_VARIABLE symbols)
string(REGEX REPLACE "[^\n]* ([^ \n]+)\n" "\\1;" exported "${symbols}")
list(REMOVE_ITEM exported "")
list(SORT exported)
if(NOT status EQUAL 0 OR NOT "${exported}" STREQUAL "Kestrane_Init;Kestrane_SafeInit")
  message(FATAL_ERROR "libKestrane.so exports more than its init functions: ${exported}")
endif()

file(WRITE ${SCRATCH_DIR}/load.tcl "puts \"[package require kestrane] [Kestrane_getWidth [new_Kestrane]]\"\n")
set(ENV{TCLLIBPATH} ${prefix}/${PACKAGE_DIR})
execute_process(COMMAND ${TCLSH} ${SCRATCH_DIR}/load.tcl
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out STREQUAL "0.0 0\n")
  message(FATAL_ERROR "the installed package did not load (${status}): ${out}${err}")
endif()
