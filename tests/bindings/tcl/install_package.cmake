# Installs the build into a scratch prefix and loads the installed Tcl
# package from there.  Run with cmake -P and:
#   BUILD_DIR, SCRATCH_DIR, PACKAGE_DIR (under the prefix), TCLSH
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
file(WRITE ${SCRATCH_DIR}/load.tcl "puts \"[package require kestrane] [Kestrane_getWidth [new_Kestrane]]\"\n")
set(ENV{TCLLIBPATH} ${prefix}/${PACKAGE_DIR})
execute_process(COMMAND ${TCLSH} ${SCRATCH_DIR}/load.tcl
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out STREQUAL "0.0 0\n")
  message(FATAL_ERROR "the installed package did not load (${status}): ${out}${err}")
endif()
