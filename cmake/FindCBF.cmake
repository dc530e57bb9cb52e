# Finds CBFlib and defines its imported targets:
#   CBF::CBF      the shared library, with its include directories;
#   CBF::static   the static archive (Debian's libcbf.a), or the shared
#                 library where there is none;
#   CBF::headers  the include directories alone;
# and CBF_SONAME, the name the shared library is loaded by at run time.
#
# The shared libcbf pulls in libhdf5, libcurl, gnutls, krb5 and ldap, which
# cost every process that links it some 10 ms of start-up.  So the programs
# (and the test writers) link CBF::static, and the bindings' build of the
# library takes CBF::headers only and loads CBF_SONAME when it first reads
# a CBF file (frame/cbflib.h): the archive is not position-independent and
# cannot go into a shared module.
#
# cbf.h includes hdf5.h, which Debian keeps under hdf5/serial, so that
# include directory travels with the targets.  This is the one place that
# decides how CBFlib is found and linked; the build and the installed
# package config both use it.
find_path(CBF_INCLUDE_DIR cbf.h PATH_SUFFIXES cbflib cbf)
find_library(CBF_LIBRARY cbf)
find_library(CBF_STATIC_LIBRARY libcbf.a)
find_path(CBF_HDF5_INCLUDE_DIR hdf5.h PATH_SUFFIXES hdf5/serial)
set(CBF_SONAME "libcbf.so.1" CACHE STRING "Name the shared CBFlib is loaded by at run time")

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(CBF REQUIRED_VARS CBF_LIBRARY CBF_INCLUDE_DIR CBF_HDF5_INCLUDE_DIR)

if(CBF_FOUND AND NOT TARGET CBF::CBF)
  set(CBF_INCLUDE_DIRS "${CBF_INCLUDE_DIR};${CBF_HDF5_INCLUDE_DIR}")
  add_library(CBF::CBF UNKNOWN IMPORTED)
  set_target_properties(CBF::CBF PROPERTIES
    IMPORTED_LOCATION "${CBF_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${CBF_INCLUDE_DIRS}")
  add_library(CBF::static UNKNOWN IMPORTED)
  if(CBF_STATIC_LIBRARY)
    set_target_properties(CBF::static PROPERTIES
      IMPORTED_LOCATION "${CBF_STATIC_LIBRARY}"
      INTERFACE_INCLUDE_DIRECTORIES "${CBF_INCLUDE_DIRS}"
      INTERFACE_LINK_LIBRARIES m)
  else()
    set_target_properties(CBF::static PROPERTIES
      IMPORTED_LOCATION "${CBF_LIBRARY}"
      INTERFACE_INCLUDE_DIRECTORIES "${CBF_INCLUDE_DIRS}")
  endif()
  add_library(CBF::headers INTERFACE IMPORTED)
  set_target_properties(CBF::headers PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${CBF_INCLUDE_DIRS}")
endif()
mark_as_advanced(CBF_INCLUDE_DIR CBF_LIBRARY CBF_STATIC_LIBRARY CBF_HDF5_INCLUDE_DIR CBF_SONAME)
