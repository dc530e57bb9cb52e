# Installs the build for the prefixes /usr/local and /usr (under a scratch
# DESTDIR) and checks that each binding lands where its host finds it with
# no search path of ours set: the Python modules in a directory that the
# interpreter itself searches, the Tcl package in a directory of tclsh's
# auto_path, and (under /usr) libKestraneJ on the JVM's default library path.
# Run with cmake -P and:
#   BUILD_DIR, SCRATCH_DIR; PYTHON, TCLSH, JAVA: empty when that binding is not built
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/KestraneInstallCheck.cmake)

function(run out)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${text}${err}")
  endif()
  set(${out} "${text}${err}" PARENT_SCOPE)
endfunction()

# The one directory under destdir that holds file, as the host sees it
# (destdir taken away).
function(installed_directory destdir file out)
  file(GLOB_RECURSE found ${destdir}/*/${file})
  list(LENGTH found count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "${file} installed ${count} times under ${destdir}: ${found}")
  endif()
  get_filename_component(directory ${found} DIRECTORY)
  string(LENGTH ${destdir} length)
  string(SUBSTRING ${directory} ${length} -1 directory)
  set(${out} ${directory} PARENT_SCOPE)
endfunction()

# Fails unless directory is one of the lines of the host's list.
function(expect_searched host list directory)
  string(REPLACE "\n" ";" list "${list}")
  if(NOT directory IN_LIST list)
    string(REPLACE ";" " " list "${list}")
    message(FATAL_ERROR "${host} does not look in ${directory}; it looks in: ${list}")
  endif()
endfunction()

foreach(prefix /usr/local /usr)
  set(destdir ${SCRATCH_DIR}/destdir)
  kestrane_install_into_destdir(${BUILD_DIR} ${destdir} ${prefix})

  if(PYTHON)
    installed_directory(${destdir} lib_Kestrane.so site_dir)
    kestrane_expect_installed(${destdir}${site_dir} kestrane.py)
    # Debian's site.getsitepackages() also names those not made yet.
    run(searched ${PYTHON} -c "import site, sys\nprint('\\n'.join(site.getsitepackages() + sys.path))")
    expect_searched(${PYTHON} "${searched}" ${site_dir})
  endif()

  if(TCLSH)
    installed_directory(${destdir} pkgIndex.tcl package_dir)
    get_filename_component(package_parent ${package_dir} DIRECTORY)
    file(WRITE ${SCRATCH_DIR}/auto_path.tcl "puts [join \$auto_path \\n]\n")
    run(searched ${TCLSH} ${SCRATCH_DIR}/auto_path.tcl)
    expect_searched(${TCLSH} "${searched}" ${package_parent})
  endif()

  if(JAVA AND prefix STREQUAL "/usr")
    installed_directory(${destdir} libKestraneJ.so library_dir)
    # -XshowSettings prints the path's first entry after "java.library.path = "
    # and each further one on a line of its own, indented deeper.
    run(settings ${JAVA} -XshowSettings:properties -version)
    string(REPLACE "\n" ";" lines "${settings}")
    set(paths "")
    set(in_path FALSE)
    foreach(line ${lines})
      if(line MATCHES "^    java.library.path = (.*)$")
        set(in_path TRUE)
        string(APPEND paths "${CMAKE_MATCH_1}\n")
      elseif(in_path AND line MATCHES "^        (.*)$")
        string(APPEND paths "${CMAKE_MATCH_1}\n")
      else()
        set(in_path FALSE)
      endif()
    endforeach()
    expect_searched(${JAVA} "${paths}" ${library_dir})
  endif()
endforeach()
file(REMOVE_RECURSE ${SCRATCH_DIR})
