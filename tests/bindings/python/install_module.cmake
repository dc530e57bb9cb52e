# Installs the build into a scratch prefix, checks that the installed module
# exports its init function and nothing else, and imports both modules from
# there.  Run with cmake -P and:
#   BUILD_DIR, SCRATCH_DIR, SITE_DIR (under the prefix), PYTHON, NM
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/KestraneInstallCheck.cmake)
kestrane_install_into_scratch(${BUILD_DIR} ${SCRATCH_DIR} prefix)
kestrane_expect_installed(${prefix}/${SITE_DIR} lib_Kestrane.so kestrane.py)
kestrane_expect_exports(${NM} ${prefix}/${SITE_DIR}/lib_Kestrane.so PyInit_lib_Kestrane)

set(ENV{PYTHONPATH} ${prefix}/${SITE_DIR})
execute_process(COMMAND ${PYTHON} -c
  "import kestrane, lib_Kestrane; print(lib_Kestrane.__file__.startswith('${prefix}'), kestrane.Kestrane().getWidth())"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out STREQUAL "True 0\n")
  message(FATAL_ERROR "the installed modules did not import (${status}): ${out}${err}")
endif()
