# Included by the install script of the build: installs the Python modules
# into the site directory for the prefix of this install.  The prefix is
# known only now (`cmake --install --prefix` overrides the configured one),
# so the directory is asked of the interpreter here (python_site_dir.py).
# install(CODE) sets before the include:
#   KESTRANE_PYTHON              the interpreter the module is built for
#   KESTRANE_PYTHON_EXTENSION    lib_Kestrane's shared library
#   KESTRANE_PYTHON_PROXY        kestrane.py
#   KESTRANE_PYTHON_INSTALL_DIR  empty, or the directory to use instead,
#                                relative to the prefix
cmake_policy(VERSION 3.16)

if(KESTRANE_PYTHON_INSTALL_DIR)
  set(kestrane_site_dir ${CMAKE_INSTALL_PREFIX}/${KESTRANE_PYTHON_INSTALL_DIR})
else()
  execute_process(
    # -I: the answer depends on the interpreter alone, not on PYTHONPATH or
    # the user site of whoever installs.
    COMMAND ${KESTRANE_PYTHON} -I ${CMAKE_CURRENT_LIST_DIR}/python_site_dir.py ${CMAKE_INSTALL_PREFIX}
    RESULT_VARIABLE kestrane_status OUTPUT_VARIABLE kestrane_site_dir ERROR_VARIABLE kestrane_error
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT kestrane_status EQUAL 0 OR NOT kestrane_site_dir)
    message(FATAL_ERROR "${KESTRANE_PYTHON} did not name its site directory for "
      "${CMAKE_INSTALL_PREFIX} (${kestrane_status}): ${kestrane_error}")
  endif()
endif()
# file(INSTALL) puts DESTDIR in front and records the files in install_manifest.txt.
file(INSTALL ${KESTRANE_PYTHON_EXTENSION} DESTINATION ${kestrane_site_dir} TYPE MODULE)
file(INSTALL ${KESTRANE_PYTHON_PROXY} DESTINATION ${kestrane_site_dir} TYPE FILE)
