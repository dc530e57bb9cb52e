# Installs the build into a scratch prefix, then configures, builds and runs
# the consumer project of this folder against it on a frame written by the
# fixture writers.  Run with cmake -P and:
#   BUILD_DIR, SCRATCH_DIR, CONSUMER_SOURCE, FRAME_WRITER, GENERATOR,
#   CXX_COMPILER, CXX_FLAGS, LINKER_FLAGS, BUILD_TYPE
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${out}\n${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${SCRATCH_DIR})
set(prefix ${SCRATCH_DIR}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

foreach(installed bin/kestshot bin/kestspots include/kestrane/frame/Kestrane)
  if(NOT EXISTS ${prefix}/${installed})
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
endforeach()

run(${CMAKE_COMMAND} -S ${CONSUMER_SOURCE} -B ${SCRATCH_DIR}/consumer -G ${GENERATOR}
  -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
  -DCMAKE_CXX_COMPILER=${CXX_COMPILER} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
  "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
run(${CMAKE_COMMAND} --build ${SCRATCH_DIR}/consumer)

run(${FRAME_WRITER} ${SCRATCH_DIR}/frame.img 64)
run(${SCRATCH_DIR}/consumer/frame_size ${SCRATCH_DIR}/frame.img)
if(NOT output STREQUAL "64 x 64, 0 peaks\n")
  message(FATAL_ERROR "unexpected output: ${output}")
endif()
