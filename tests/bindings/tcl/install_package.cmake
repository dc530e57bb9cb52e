# Installs the build into a scratch prefix, checks that the installed Tcl
# package exports its two init functions and nothing else, and loads it from
# there.  Run with cmake -P and:
#   BUILD_DIR, SCRATCH_DIR, PACKAGE_DIR (under the prefix), TCLSH, NM
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/KestraneInstallCheck.cmake)
kestrane_install_into_scratch(${BUILD_DIR} ${SCRATCH_DIR} prefix)
kestrane_expect_installed(${prefix}/${PACKAGE_DIR}/kestrane0.0 libKestrane.so pkgIndex.tcl)
kestrane_expect_exports(${NM} ${prefix}/${PACKAGE_DIR}/kestrane0.0/libKestrane.so Kestrane_Init Kestrane_SafeInit)

file(WRITE ${SCRATCH_DIR}/load.tcl "puts \"[package require kestrane] [Kestrane_getWidth [new_Kestrane]]\"\n")
set(ENV{TCLLIBPATH} ${prefix}/${PACKAGE_DIR})
execute_process(COMMAND ${TCLSH} ${SCRATCH_DIR}/load.tcl
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out STREQUAL "0.0 0\n")
  message(FATAL_ERROR "the installed package did not load (${status}): ${out}${err}")
endif()
