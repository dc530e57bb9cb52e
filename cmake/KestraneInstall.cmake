# Installation: both static libraries, the public headers under
# include/kestrane/ (in the frame/ and analysis/ folders they include each
# other by), the two programs, and the CMake package `Kestrane` that a
# consumer finds with find_package(Kestrane) and links as Kestrane::kestrane.
#
# A binding folder joins this frame with
#   install(TARGETS <its target> EXPORT KestraneTargets ...)
# or with install rules of its own for the host language's module directory.
include(CMakePackageConfigHelpers)

set(KESTRANE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Kestrane)

install(TARGETS kestrane kestrane_programs EXPORT KestraneTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

foreach(program kestshot kestspots)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# The chief header and what a caller needs for the peak list, the profile
# and the free functions (byte order, geometry, scaling, JPEG).
set(KESTRANE_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/kestrane)
install(FILES frame/Kestrane frame/exception.h DESTINATION ${KESTRANE_INCLUDE_DIR}/frame)
install(FILES analysis/peak_list.h analysis/profile.h analysis/scaling.h analysis/jpeg.h
  DESTINATION ${KESTRANE_INCLUDE_DIR}/analysis)

install(EXPORT KestraneTargets NAMESPACE Kestrane:: DESTINATION ${KESTRANE_PACKAGE_DIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/KestraneConfig.cmake.in
  ${CMAKE_BINARY_DIR}/KestraneConfig.cmake
  INSTALL_DESTINATION ${KESTRANE_PACKAGE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/KestraneConfigVersion.cmake
  VERSION 1.0.0 COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_BINARY_DIR}/KestraneConfig.cmake
  ${CMAKE_BINARY_DIR}/KestraneConfigVersion.cmake
  ${CMAKE_SOURCE_DIR}/cmake/FindCBF.cmake
  DESTINATION ${KESTRANE_PACKAGE_DIR})
