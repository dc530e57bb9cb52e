# Installs the build into a scratch prefix, checks that the installed module
# exports its init function and nothing else, and imports both modules from
# there.  Run with cmake -P and:
#   BUILD_DIR, SCRATCH_DIR, SITE_DIR (under the prefix), PYTHON, NM
file(REMOVE_RECURSE ${SCRATCH_DIR})
set(prefix ${SCRATCH_DIR}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "install failed: ${err}")
endif()
foreach(installed lib_Kestrane.so kestrane.py)
  if(NOT EXISTS ${prefix}/${SITE_DIR}/${installed})
    message(FATAL_ERROR "not installed: ${SITE_DIR}/${installed}")
  endif()
endforeach()
execute_process(COMMAND ${NM} -D --defined-only ${prefix}/${SITE_DIR}/lib_Kestrane.so
  RESULT_VARIABLE status OUTPUT_VARIABLE symbols)
string(REGEX REPLACE "[^\n]* ([^ \n]+)\n" "\\1;" exported "${symbols}")
list(REMOVE_ITEM exported "")
if(NOT status EQUAL 0 OR NOT "${exported}" STREQUAL "PyInit_lib_Kestrane")
  message(FATAL_ERROR "lib_Kestrane.so exports more than its init function: ${exported}")
endif()

set(ENV{PYTHONPATH} ${prefix}/${SITE_DIR})
execute_process(COMMAND ${PYTHON} -c
  "import kestrane, lib_Kestrane; print(lib_Kestrane.__file__.startswith('${prefix}'), kestrane.Kestrane().getWidth())"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out STREQUAL "True 0\n")
  message(FATAL_ERROR "the installed modules did not import (${status}): ${out}${err}")
endif()
