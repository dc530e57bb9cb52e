// Greyscale baseline JPEG files of 32-bit pixel buffers.
#ifndef KESTRANE_ANALYSIS_JPEG_H
#define KESTRANE_ANALYSIS_JPEG_H

namespace KT {

// Writes the width x height buffer image (row-major, row 0 at the top) to
// filename as a greyscale baseline JPEG of the given quality (5 to 100).
// The pixels are mapped to grey as downSample does (optimise: relative to
// four times the clipped mean; otherwise a power-of-two shift) and inverted,
// so strong pixels come out dark.  When the call returns the complete file
// has been written and closed; a failure of libjpeg or of the file is thrown
// as a KestraneException and the incomplete file is removed.
void writeJpegImage(unsigned int* image, int width, int height, int quality, bool optimise, const char* filename);

}  // namespace KT

#endif
