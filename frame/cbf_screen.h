// The screen a full CBF file passes before CBFlib reads it.
//
// CBFlib 0.9.7 cannot read every CIF text safely: a NUL byte in the text
// or a category, data block or save frame name longer than its message
// buffers takes down the process (see cbf_screen.cpp).  The screen reads
// the file's CIF text, skipping only the binary data CBFlib itself skips,
// and refuses the file when that text holds either.
#ifndef KESTRANE_FRAME_CBF_SCREEN_H
#define KESTRANE_FRAME_CBF_SCREEN_H

#include <string>

namespace KT {

// True when the file's CIF text must be kept from CBFlib.  A file that
// cannot be opened is not refused here (its reader reports that).
bool cbfTextRefused(const std::string& path);

}  // namespace KT

#endif
