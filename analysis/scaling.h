// Whole-factor scaling of 32-bit pixel buffers, the 8-bit grey mapping and
// the negative of a grey picture.  None of them allocates: the caller gives
// the output buffer, sized as each function says (downSampleInverted, for the
// JPEG writer, may use a small table of its own).
#ifndef KESTRANE_ANALYSIS_SCALING_H
#define KESTRANE_ANALYSIS_SCALING_H

namespace KT {

// zoom >= 2: copy holds (width * zoom) x (height * zoom) values, each input
// pixel a zoom x zoom block.  zoom <= 1: a plain copy of width x height.
void enlargeImage(unsigned int* original, int width, int height, int zoom, unsigned int* copy);
// zoom >= 2: copy holds (width / zoom) x (height / zoom) block means; the
// rest of the input takes no part.  zoom <= 1: a plain copy.
void reduceImage(unsigned int* original, int width, int height, int zoom, unsigned int* copy);
// width x height grey levels: optimise true scales to four times the mean
// (values clipped at 32768 for the mean), false shifts by a power of two.
void downSample(unsigned int* original, int width, int height, bool optimise, unsigned char* copy);
// downSample followed by invertImage, in one pass over the pixels, with the
// checks and the result of downSample; what the JPEG writer hands to libjpeg.
// It may use a small table of grey levels (up to 128 KiB) when one can be had.
void downSampleInverted(unsigned int* original, int width, int height, bool optimise, unsigned char* copy);
// b -> 255 - b, in place.
void invertImage(unsigned char* image, int width, int height);

}  // namespace KT

#endif
