// The rows of the format table: each format's magic bytes and its readers.
#include "frame/format_table.h"

namespace KT {

namespace {

bool isSmv(const unsigned char* b) { return (b[0] == '{' && b[1] == '\n') || (b[0] == '\n' && b[1] == '{'); }
bool isRaxis(const unsigned char* b) {
    return b[0] == 'R' && ((b[1] == 'A' && b[2] == 'X' && b[3] == 'I') || (b[1] == '-' && b[2] == 'A' && b[3] == 'X'));
}
bool isCbf(const unsigned char* b) { return b[0] == '#' && b[1] == '#' && b[2] == '#'; }
bool isBruker(const unsigned char* b) { return b[0] == 'F' && b[1] == 'O' && b[2] == 'R' && b[3] == 'M'; }
bool isOxford(const unsigned char* b) { return b[0] == 'O' && b[1] == 'D' && b[2] == ' '; }
// A little-endian TIFF: the MAR CCD header.
bool isMar(const unsigned char* b) { return b[0] == 'I' && b[1] == 'I'; }

}  // namespace

const std::vector<FormatReader>& formatTable() {
    static const std::vector<FormatReader> table = {
        {"adsc", isSmv, &Kestrane::loadAdscHeader, &Kestrane::loadAdscImage,
         {{"saturn", &Kestrane::loadSaturnHeader, &Kestrane::loadSaturnImage},
          {"raxisd", &Kestrane::loadRaxisSmvHeader, &Kestrane::loadRaxisSmvImage}},
         false},
        {"raxis", isRaxis, &Kestrane::loadRaxisHeader, &Kestrane::loadRaxisImage, {}, false},
        {"cbf", isCbf, &Kestrane::loadCbfHeader, &Kestrane::loadCbfImage, {}, false},
        {"bruker", isBruker, &Kestrane::loadBrukerHeader, &Kestrane::loadBrukerImage, {}, false},
        {"oxford", isOxford, &Kestrane::loadOxfordHeader, &Kestrane::loadOxfordImage, {}, false},
        // ---- formats: further rows (before the fallback)
        // mar345 and older mar files have no magic of their own: the MAR
        // reader tells them apart from their header words.
        {"mar", isMar, &Kestrane::loadMarHeader, &Kestrane::loadMarImage, {}, true},
    };
    return table;
}

}  // namespace KT
