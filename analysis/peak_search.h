// Spot search on a pixel buffer: local maxima of a coarse grid, moved to the
// brightest nearby pixel, centroided, scored against the ring of pixels
// around them, filtered, merged and sorted strongest first.
#ifndef KESTRANE_ANALYSIS_PEAK_SEARCH_H
#define KESTRANE_ANALYSIS_PEAK_SEARCH_H

namespace KT {

// One spot: centroid column and row in pixels and its signal-to-noise score.
struct dps_spot {
    float x;
    float y;
    float snr;
};

// Searches the nx x ny image (row-major, pixel (c, r) at c + r * nx).
// Writes at most maxSpots records to out (all of them when maxSpots <= 0, in
// which case out must hold one record per grid point), strongest first, and
// returns how many it wrote; 0 after a memory failure (reported on standard
// error).  threshold <= 0 means 1.0; minDist <= 0 disables merging.  The
// candidate buffer lives only within the call, so searches on different
// threads do not disturb each other.
int dps_peaksearch(const unsigned* image, int nx, int ny, int maxSpots, float threshold, int minDist, dps_spot* out);

// Intensity-weighted centroid of the window around (column, row): one pass,
// and a second one around the rounded result when that moved.
void dps_centroid(const unsigned* image, int nx, int ny, int column, int row, double* x, double* y, int windowWidth,
                  int windowHeight);

// 1 when a spot at (column, row) lies in the 6-pixel margin of the frame or
// has more than one zero pixel in the 11 x 11 box around it, else 0.
int dps_reject_edge(const unsigned* image, int nx, int ny, int column, int row);

// Descending order of snr: 1 when b scores higher than a, -1 when lower.
int dps_compare_snr(const void* a, const void* b);

}  // namespace KT

#endif
