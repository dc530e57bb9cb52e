// The table of detector formats that drives format detection and the load
// dispatch.  Adding a format is its reader file, one row here (in
// frame/format_table.cpp), its fixture writer and its tests.
#ifndef KESTRANE_FRAME_FORMAT_TABLE_H
#define KESTRANE_FRAME_FORMAT_TABLE_H

#include <vector>

#include "frame/Kestrane"

namespace KT {

using FrameReader = void (Kestrane::*)();

// A reader that an SMV keyword header hands the frame on to: the header
// reader relabels the format (as "saturn" or "raxisd") and the dispatch then
// runs this reader's step too.
struct HandOver {
    const char* label;
    FrameReader loadHeader;
    FrameReader loadImage;
};

struct FormatReader {
    const char* name;  // what guessFormat answers, and the frame's format during dispatch
    // Whether the first four bytes of a file are this format's magic.
    bool (*recognises)(const unsigned char* magic);
    FrameReader loadHeader;
    FrameReader loadImage;
    std::vector<HandOver> handOvers;
    // The reader of last resort: every name without a row of its own comes
    // here, and its failure is reported as "unknown image format".
    bool fallback;
};

// The rows in dispatch order; the fallback is the last.
const std::vector<FormatReader>& formatTable();

}  // namespace KT

#endif
