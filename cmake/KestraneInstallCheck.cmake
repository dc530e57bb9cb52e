# Steps shared by the install tests (cmake -P scripts): install the build into
# a scratch prefix (or under a scratch DESTDIR), check that files landed
# there, and check what a shared library of ours exports.
cmake_policy(VERSION 3.16)

# Empties scratch, installs build into scratch/prefix and sets prefix_var to it.
function(kestrane_install_into_scratch build scratch prefix_var)
  file(REMOVE_RECURSE ${scratch})
  set(prefix ${scratch}/prefix)
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${build} --prefix ${prefix}
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "install failed: ${err}")
  endif()
  set(${prefix_var} ${prefix} PARENT_SCOPE)
endfunction()

# Empties destdir and installs build for the given prefix with DESTDIR=destdir,
# so that the files of a system prefix (/usr, /usr/local) land under destdir.
function(kestrane_install_into_destdir build destdir prefix)
  file(REMOVE_RECURSE ${destdir})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${destdir}
      ${CMAKE_COMMAND} --install ${build} --prefix ${prefix}
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "install for ${prefix} failed: ${err}")
  endif()
endfunction()

# Fails unless every given path exists under dir.
function(kestrane_expect_installed dir)
  foreach(installed ${ARGN})
    if(NOT EXISTS ${dir}/${installed})
      message(FATAL_ERROR "not installed: ${dir}/${installed}")
    endif()
  endforeach()
endfunction()

# Fails unless the library's dynamic symbol table defines exactly the given
# symbols (in any order).
function(kestrane_expect_exports nm library)
  execute_process(COMMAND ${nm} -D --defined-only ${library}
    RESULT_VARIABLE status OUTPUT_VARIABLE symbols)
  string(REGEX REPLACE "[^\n]* ([^ \n]+)\n" "\\1;" exported "${symbols}")
  list(REMOVE_ITEM exported "")
  list(SORT exported)
  set(expected ${ARGN})
  list(SORT expected)
  if(NOT status EQUAL 0 OR NOT "${exported}" STREQUAL "${expected}")
    message(FATAL_ERROR "${library} exports ${exported}, not only ${expected}")
  endif()
endfunction()
