# Environment for tests that load one of our shared libraries into a host
# program that we do not build (tclsh, python3, java).  In a sanitizer build
# the host itself is not instrumented, so the sanitizer runtimes must be
# preloaded into it; leak detection is off there because the interpreters
# keep memory until exit on purpose.
function(kestrane_host_test_environment out)
  set(env "")
  if(KESTRANE_SANITIZE)
    set(preload "")
    foreach(runtime asan ubsan)
      execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=lib${runtime}.so
        OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
      list(APPEND preload ${path})
    endforeach()
    string(REPLACE ";" ":" preload "${preload}")
    list(APPEND env "LD_PRELOAD=${preload}"
      "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  endif()
  set(${out} "${env}" PARENT_SCOPE)
endfunction()
