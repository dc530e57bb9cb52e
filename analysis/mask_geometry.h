// Small numeric helpers shared by the beam-stop mask sources.
#ifndef KESTRANE_ANALYSIS_MASK_GEOMETRY_H
#define KESTRANE_ANALYSIS_MASK_GEOMETRY_H

#include <climits>
#include <cmath>

namespace KT {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadiansPerDegree = 0.017453292519943295;

// The nearest pixel of a real coordinate, halves going down.
inline double nearestPixel(double v) {
    const double down = std::floor(v);
    return v - down > 0.5 ? std::ceil(v) : down;
}

// A real coordinate as an int, for printing and for points handed back:
// values beyond the int range (and not-a-number) are pinned to its ends.
inline int clampToInt(double v) {
    if (!(v > INT_MIN)) return INT_MIN;  // also not-a-number
    if (v >= INT_MAX) return INT_MAX;
    return static_cast<int>(v);
}

}  // namespace KT

#endif
