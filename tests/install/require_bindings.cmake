# Configures scratch builds of the source tree with the host packages of the
# bindings hidden from find_package: the configure names each binding it
# skips and why, and with KESTRANE_REQUIRE_BINDINGS=ON it fails, naming the
# one that cannot be built.  Run with cmake -P and:
#   SOURCE_DIR, SCRATCH_DIR, GENERATOR, C_COMPILER, CXX_COMPILER
cmake_policy(VERSION 3.16)

# binding:the package its folder finds
set(bindings tcl:TCL python:Python3 java:JNI)

function(configure name out_status out_text)
  set(build ${SCRATCH_DIR}/${name})
  file(REMOVE_RECURSE ${build})
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build} -G ${GENERATOR}
      -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
      -DKESTRANE_TESTS=OFF -DKESTRANE_BENCH=OFF ${ARGN}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  file(REMOVE_RECURSE ${build})
  set(${out_status} ${status} PARENT_SCOPE)
  set(${out_text} "${out}${err}" PARENT_SCOPE)
endfunction()

# All three hidden, not required: a configure that succeeds and says so.
set(hide_all "")
foreach(entry ${bindings})
  string(REGEX REPLACE "^.*:" "" package ${entry})
  list(APPEND hide_all -DCMAKE_DISABLE_FIND_PACKAGE_${package}=ON)
endforeach()
configure(none status text ${hide_all})
if(NOT status EQUAL 0 OR NOT text MATCHES "Bindings built: none\n"
    OR NOT text MATCHES "Bindings skipped: tcl \\([^)]+\\), python \\([^)]+\\), java \\([^)]+\\)")
  message(FATAL_ERROR "without the host packages, the configure (${status}) did not report every binding skipped:\n${text}")
endif()

# One hidden, required: the configure fails and names that one alone.
foreach(entry ${bindings})
  string(REPLACE ":" ";" entry ${entry})
  list(GET entry 0 binding)
  list(GET entry 1 package)
  configure(${binding} status text -DKESTRANE_REQUIRE_BINDINGS=ON -DCMAKE_DISABLE_FIND_PACKAGE_${package}=ON)
  if(status EQUAL 0 OR NOT text MATCHES "not every binding can be built:[ \n]+${binding}[ \n]+\\(")
    message(FATAL_ERROR "without ${package}, the configure with KESTRANE_REQUIRE_BINDINGS (${status}) did not fail on ${binding}:\n${text}")
  endif()
endforeach()
