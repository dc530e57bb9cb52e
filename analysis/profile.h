// Line profile of a frame: the pixel values sampled along a straight line
// between two pixels, and the peaks on it with the lattice spacing between
// neighbouring peaks.
#ifndef KESTRANE_ANALYSIS_PROFILE_H
#define KESTRANE_ANALYSIS_PROFILE_H

#include <deque>

#include "frame/Kestrane"

// One peak of a profile.
struct ProfPeak {
    int posX;              // column of the peak's pixel
    int posY;              // row of the peak's pixel
    int indInt;            // index of the peak's sample in the profile
    int distFromPrevious;  // lattice spacing to the previous peak (unit of the
                           // wavelength), truncated; 0 for the first peak and
                           // where the geometry gives no finite spacing
    unsigned int intensity;  // pixel value at the peak
};

namespace KT {

class Profile {
public:
    Profile();
    Profile(Kestrane* kestrane, int fromX, int fromY, int toX, int toY);
    ~Profile();
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;

    // Empties the peak list and drops the sample arrays; the sample count and
    // the maximum keep their values.
    void constructor();
    void constructor(Kestrane* kestrane, int fromX, int fromY, int toX, int toY);
    void destructor();

    int getNPeaks();
    int getLength();
    unsigned int* getIntensities();  // the profile's own array, getLength() values
    unsigned int getMax();
    // The peak at offset 0 .. getNPeaks() - 1, held by the profile.
    ProfPeak* get(int offset);
    // A new array (release with delete[]) holding a copy of every peak, in
    // order; a null pointer when the profile has no peak.
    ProfPeak* getPeaks();

    // Samples the line from (fromX, fromY) towards (toX, toY), the end pixel
    // excluded, each pixel once, and appends the peaks found on it.
    void loadProfile(Kestrane* kestrane, int fromX, int fromY, int toX, int toY);

private:
    void dropSamples();

    unsigned int* intensities;
    unsigned int maxValue;
    int* sampleX;
    int* sampleY;
    std::deque<ProfPeak> peaks;  // deque: a record's address survives appends
    int nPeaks;
    int nSamples;
};

}  // namespace KT

#endif
