# Finds CBFlib and defines the imported target CBF::CBF.
#
# cbf.h includes hdf5.h, which Debian keeps under hdf5/serial, so that
# include directory travels with the target.  This is the one place that
# decides how CBFlib is found and linked; the build and the installed
# package config both use it.
find_path(CBF_INCLUDE_DIR cbf.h PATH_SUFFIXES cbflib cbf)
find_library(CBF_LIBRARY cbf)
find_path(CBF_HDF5_INCLUDE_DIR hdf5.h PATH_SUFFIXES hdf5/serial)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(CBF REQUIRED_VARS CBF_LIBRARY CBF_INCLUDE_DIR CBF_HDF5_INCLUDE_DIR)

if(CBF_FOUND AND NOT TARGET CBF::CBF)
  add_library(CBF::CBF UNKNOWN IMPORTED)
  set_target_properties(CBF::CBF PROPERTIES
    IMPORTED_LOCATION "${CBF_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${CBF_INCLUDE_DIR};${CBF_HDF5_INCLUDE_DIR}")
endif()
mark_as_advanced(CBF_INCLUDE_DIR CBF_LIBRARY CBF_HDF5_INCLUDE_DIR)
