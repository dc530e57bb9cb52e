// The diffraction spots of a frame as a list of peaks in detector
// millimetres: filled by the spot search, read and edited by position,
// turned into reciprocal-space vectors, and searched for powder rings.
#ifndef KESTRANE_ANALYSIS_PEAK_LIST_H
#define KESTRANE_ANALYSIS_PEAK_LIST_H

#include <list>

#include "frame/Kestrane"

// One spot.  x and y are millimetres from the beam centre, phi the rotation
// angle of the frame in degrees, p the reciprocal-space vector set by
// PeakList::reciprocal and intensity the spot's signal-to-noise score.
struct Peak {
    float x;
    float y;
    float theta;
    float phi;
    float kappa;
    float p[3];
    float intensity;
};

namespace KT {

class PeakList {
public:
    PeakList();
    // Copies the peaks of the other list.
    PeakList(const PeakList& peakList);
    // An empty list, then find(frame).
    explicit PeakList(Kestrane* frame);
    ~PeakList();
    PeakList& operator=(const PeakList& peakList);

    // Re-initialisation: the same as the constructors, on a list that exists.
    void constructor();
    void constructor(const PeakList& peakList);
    void constructor(Kestrane* frame);
    void destructor();  // kept for the bindings; does nothing

    int length();
    void clear();
    void detector(float distance, float wavelength);  // does nothing

    // Appends a peak; add(x, y, intensity) sets every other field to 0.
    void add(float x, float y, float intensity);
    void add(Peak peak);

    // Appends the spots of one search of the frame, strongest first
    // (at most maxPeaks of them, scores above intensityThreshold).
    void find(Kestrane* frame);
    void find(Kestrane* frame, int maxPeaks);
    void find(Kestrane* frame, int maxPeaks, float intensityThreshold);

    // The peak at a 0-based position: a pointer into the list, valid until
    // that peak is removed or the list is emptied or destroyed.
    Peak* get(int offset);
    // A copy of the peak at offset, which leaves the list.
    Peak pop(int offset);
    void remove(int offset);
    // A new array (delete[] it) holding copies of all peaks in list order;
    // a null pointer when the list is empty.
    Peak* getPeaks();

    // p of every peak: the vector (x, y, distance) / (R * wavelength) turned
    // about the detector's y axis by -phi.
    void reciprocal(float distance, float wavelength);
    // Best of `iterations` random three-peak circles: the number of peaks
    // within `width` of it; its centre and radius go to x, y, r.
    int circle(int iterations, float width, float* x, float* y, float* r);
    // Removes the peaks within `width` of the ring (x, y, r); returns how many.
    int remove(float width, float x, float y, float r);

private:
    std::list<Peak>::iterator at(int offset);

    std::list<Peak> peaks;
    int peakCount;
    // The last position reached by at(): reading the peaks one after the
    // other then costs one step each.  Appending keeps it; taking peaks out
    // of the list forgets it (cursorOffset -1).
    std::list<Peak>::iterator cursor{};
    int cursorOffset = -1;
};

}  // namespace KT

#endif
