// CBFlib as the CBF reader calls it.
//
// Debian's shared libcbf.so.1 pulls in libhdf5, libcurl, gnutls, krb5 and
// ldap: some forty shared objects and over 10 ms at every program start,
// before a byte of any frame is read.  The programs link the static
// libcbf.a instead, which needs none of them.  That archive is not
// position-independent, so the bindings (shared modules) cannot carry it:
// their build of the library (KESTRANE_CBFLIB_ON_DEMAND) loads libcbf.so.1
// itself when the first CBF file is read.  There every CBFlib call below
// goes through a table of the library's entry points, filled on first use;
// when the library cannot be loaded each call fails with CBF_NOTFOUND, which
// the reader reports like any CBFlib failure.
#ifndef KESTRANE_FRAME_CBFLIB_H
#define KESTRANE_FRAME_CBFLIB_H

#include <cbf.h>
#include <cbf_byte_offset.h>
#include <cbf_file.h>
#include <cbf_simple.h>

#ifdef KESTRANE_CBFLIB_ON_DEMAND

// Every CBFlib function the reader calls.
#define KESTRANE_CBFLIB_ENTRIES(X)                                                                                   \
    X(cbf_make_handle) X(cbf_free_handle) X(cbf_read_file) X(cbf_find_tag) X(cbf_find_category) X(cbf_find_column) \
    X(cbf_count_rows) X(cbf_select_row) X(cbf_rewind_row) X(cbf_get_value) X(cbf_get_wavelength)                   \
    X(cbf_get_image_size) X(cbf_construct_detector) X(cbf_free_detector) X(cbf_get_beam_center)                    \
    X(cbf_get_detector_distance) X(cbf_get_pixel_size) X(cbf_get_axis_setting) X(cbf_get_datestamp)                 \
    X(cbf_get_integration_time) X(cbf_get_integerarrayparameters_wdims) X(cbf_get_image) X(cbf_make_file)         \
    X(cbf_free_file) X(cbf_decompress_byte_offset)

namespace KT {
namespace cbflib {

struct Entries {
#define KESTRANE_CBFLIB_POINTER(name) decltype(&::name) name = nullptr;
    KESTRANE_CBFLIB_ENTRIES(KESTRANE_CBFLIB_POINTER)
#undef KESTRANE_CBFLIB_POINTER
};

// The entry points of libcbf.so.1, loaded on the first call.
const Entries& entries();

}  // namespace cbflib
}  // namespace KT

// The reader's calls by their CBFlib names, through the table (not in the
// loader, which names the entries themselves).
#ifndef KESTRANE_CBFLIB_LOADER
#define cbf_make_handle ::KT::cbflib::entries().cbf_make_handle
#define cbf_free_handle ::KT::cbflib::entries().cbf_free_handle
#define cbf_read_file ::KT::cbflib::entries().cbf_read_file
#define cbf_find_tag ::KT::cbflib::entries().cbf_find_tag
#define cbf_find_category ::KT::cbflib::entries().cbf_find_category
#define cbf_find_column ::KT::cbflib::entries().cbf_find_column
#define cbf_count_rows ::KT::cbflib::entries().cbf_count_rows
#define cbf_select_row ::KT::cbflib::entries().cbf_select_row
#define cbf_rewind_row ::KT::cbflib::entries().cbf_rewind_row
#define cbf_get_value ::KT::cbflib::entries().cbf_get_value
#define cbf_get_wavelength ::KT::cbflib::entries().cbf_get_wavelength
#define cbf_get_image_size ::KT::cbflib::entries().cbf_get_image_size
#define cbf_construct_detector ::KT::cbflib::entries().cbf_construct_detector
#define cbf_free_detector ::KT::cbflib::entries().cbf_free_detector
#define cbf_get_beam_center ::KT::cbflib::entries().cbf_get_beam_center
#define cbf_get_detector_distance ::KT::cbflib::entries().cbf_get_detector_distance
#define cbf_get_pixel_size ::KT::cbflib::entries().cbf_get_pixel_size
#define cbf_get_axis_setting ::KT::cbflib::entries().cbf_get_axis_setting
#define cbf_get_datestamp ::KT::cbflib::entries().cbf_get_datestamp
#define cbf_get_integration_time ::KT::cbflib::entries().cbf_get_integration_time
#define cbf_get_integerarrayparameters_wdims ::KT::cbflib::entries().cbf_get_integerarrayparameters_wdims
#define cbf_get_image ::KT::cbflib::entries().cbf_get_image
#define cbf_make_file ::KT::cbflib::entries().cbf_make_file
#define cbf_free_file ::KT::cbflib::entries().cbf_free_file
#define cbf_decompress_byte_offset ::KT::cbflib::entries().cbf_decompress_byte_offset
#endif

#endif  // KESTRANE_CBFLIB_ON_DEMAND

#endif
