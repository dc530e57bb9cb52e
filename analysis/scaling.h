// Whole-factor scaling of 32-bit pixel buffers, the 8-bit grey mapping and
// the negative of a grey picture.  None of the four plain functions
// allocates: the caller gives the output buffer, sized as each says
// (GreyMapping, for the JPEG writer, may keep a small table of its own).
#ifndef KESTRANE_ANALYSIS_SCALING_H
#define KESTRANE_ANALYSIS_SCALING_H

#include <cstddef>
#include <cstdint>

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
// b -> 255 - b, in place.
void invertImage(unsigned char* image, int width, int height);

// The grey mapping of downSample, its statistics taken once from a whole
// buffer of n pixels, then applied to any run of that buffer's pixels (the
// JPEG writer maps one row at a time).  inverted gives 255 - grey, as
// invertImage would make of it; withTable lets the mean-relative mapping
// keep a table of its grey levels (at most 128 KiB, when one can be had).
// The caller checks the buffers; n must be at least 1.
class GreyMapping {
public:
    GreyMapping(const unsigned int* original, std::size_t n, bool optimise, bool inverted, bool withTable);
    // The mapping that the zoom x zoom enlargement (zoom >= 2) of the width x
    // height buffer would get, as enlargeImage makes it, taken from the
    // buffer itself: each of its rows maps to zoom rows of zoom times as many
    // grey levels, each level repeated zoom times.
    GreyMapping(const unsigned int* original, int width, int height, int zoom, bool optimise, bool inverted,
                bool withTable);
    ~GreyMapping();
    GreyMapping(const GreyMapping&) = delete;
    GreyMapping& operator=(const GreyMapping&) = delete;

    void apply(const unsigned int* in, std::size_t n, unsigned char* out) const;

private:
    void setScale(std::uint64_t clippedTotal, std::uint64_t n, bool withTable);

    bool optimise;
    unsigned char flip;       // 255 when inverted, else 0
    int shift = 0;            // power-of-two mapping
    double scale = 0;         // mean-relative mapping: four times the clipped mean
    unsigned int below = 0;   // values below this have their own table entry
    unsigned char* table = nullptr;
};

}  // namespace KT

#endif
