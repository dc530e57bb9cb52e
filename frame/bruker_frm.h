// Bruker area-detector frames: the plain-function frame-file module.
//
// A frame file is a 7680-byte text header (96 lines of 80 characters: an
// 8-character key such as "NROWS  :" and a 72-character value), the pixel
// data block (rows * columns values of NPIXELB bytes, least significant byte
// first) and the overflow tables of the header layout:
//   FORMAT 86:  NOVERFL records of 16 ASCII characters, "%9d%7d" (value, index);
//   FORMAT 100: underflow, 2-byte and 4-byte overflow tables, each padded to a
//               multiple of 16 bytes, and a baseline for version 9 and later.
//
// The functions report on standard output in the "FRM2FRM-" style of the
// detector maker's tools and return a status (0, the system error number, or
// -1 for a file that is not a Bruker frame); they never throw.
#ifndef KESTRANE_FRAME_BRUKER_FRM_H
#define KESTRANE_FRAME_BRUKER_FRM_H

#include <cstddef>
#include <cstdint>

namespace KT {

// Size of the header block, its line length and its number of lines.
constexpr int frmHeaderBytes = 7680;
constexpr int frmLineBytes = 80;
constexpr int frmLineCount = 96;

// The header lines that the reader, this module and the programs' writer and
// converter use, numbered from 0, with their 8-character keys.
namespace FrmLine {
constexpr int format = 0;         // "FORMAT :" 86 or 100
constexpr int version = 1;        // "VERSION:"
constexpr int counts = 19;        // "NCOUNTS:" total counts of the frame
constexpr int overflows = 20;     // "NOVERFL:" record count, or the three table counts
constexpr int created = 26;       // "CREATED:" date
constexpr int cumulative = 27;    // "CUMULAT:" exposure time
constexpr int start = 33;         // "START  :" scan start angle
constexpr int increment = 34;     // "INCREME:" scan angle range
constexpr int angles = 37;        // "ANGLES :" goniometer angles, 2 theta first
constexpr int pixelBytes = 39;    // "NPIXELB:" bytes per pixel (and per underflow entry)
constexpr int rows = 40;          // "NROWS  :"
constexpr int cols = 41;          // "NCOLS  :"
constexpr int wordOrder = 42;     // "WORDORD:"
constexpr int center = 54;        // "CENTER :" beam centre x, y in pixels
constexpr int distance = 55;      // "DISTANC:"
constexpr int linear = 58;        // "LINEAR :" scale and offset of the pixel values
constexpr int correct = 61;       // "CORRECT:"
constexpr int warpFile = 62;      // "WARPFIL:"
constexpr int wavelength = 63;    // "WAVELEN:"
constexpr int maxXY = 64;         // "MAXXY  :"
constexpr int axis = 65;          // "AXIS   :" scan axis
constexpr int bitmask = 73;       // "BITMASK:"
constexpr int octmask = 74;       // "OCTMASK:" six columns here, two on the next line
constexpr int detectorType = 78;  // "DETTYPE:"
constexpr int exposures = 79;     // "NEXP   :" the third number is the baseline offset
constexpr int filter2 = 93;       // "FILTER2:"
}  // namespace FrmLine

// The debug level: "SAXI$DBGLEVEL", or when that is not set "SAXI_DBGLEVEL",
// read once per process (leading digits; 0 when unset or without digits).
int frmDebugLevel();
// The rule of frmDebugLevel applied to explicit values (null: not set).
int frmDebugLevelFrom(const char* dollarValue, const char* underscoreValue);

// Opens a frame file and returns its descriptor, or -1.  For reading, the
// first 88 bytes must hold "FORMAT :" and "VERSION:" (else *status = -1);
// *formatOut receives the layout number.  For writing the file is opened
// read-write and created (owner read/write) when missing, without checks.
int frmOpen(const char* name, int forWriting, int* formatOut, int* status);
int frmClose(int handle);
// Reads the 7680-byte header; a short read is not an error (*count tells),
// and the part of the block not read is filled with blanks.
int frmReadHeader(int handle, char* header, int* count);
int frmReadData(int handle, int n, int size, void* buffer, int* count);
int frmReadBytes(int handle, int n, void* buffer, int* count);
// Overwrites one 80-character line with text up to its first CR or LF,
// blank-padded; no terminator is written.
int frmReplaceLine(char* line, const char* text);

// Reads a whole frame: header (7680 bytes, with the NPIXELB and LINEAR lines
// rewritten after widening and scaling) and rows * columns 32-bit pixels.
// Returns null after a message on any failure.  Release the result with
// frmFree.
int* frmRead(const char* name, char* header);
// The same, the pixels written into reuse when it holds rows * columns
// values: reuse is then the result, and is never released here (after a
// failure its contents are undefined).  Otherwise as above.
int* frmRead(const char* name, char* header, unsigned int* reuse, std::uint64_t reuseCount);
void frmFree(int* pixels);
// The image size frmRead takes from a header block: the leading integers of
// the NROWS and NCOLS lines (0 when a line holds none).
void frmImageSize(const char* header, int* rows, int* cols);

// ---- Table decoding on bytes in memory (used by frmRead) --------------------

// Applies FORMAT 86 overflow records (16 ASCII characters each) to pixels.
// Only whole records inside recordBytes are used; a record whose index lies
// outside [0, pixelCount) or whose fields are not numbers is ignored.
void frmApplyRecords86(const unsigned char* records, std::size_t recordBytes, unsigned int* pixels,
                       std::size_t pixelCount);

// The three FORMAT 100 tables as they follow the data block.
struct Frm100Tables {
    int underflowCount = 0;       // -1: no underflow table and no baseline
    int underflowEntrySize = 1;   // 1, 2 or 4 bytes
    const unsigned char* underflow = nullptr;
    std::size_t underflowBytes = 0;
    const unsigned char* overflow2 = nullptr;  // 16-bit entries, for stored 255
    std::size_t overflow2Bytes = 0;
    const unsigned char* overflow4 = nullptr;  // 32-bit entries, for 65535
    std::size_t overflow4Bytes = 0;
    unsigned int baseline = 0;
};
// Replaces flagged pixels by their table entries and adds the baseline.  A
// flag whose table has no entry left is left as a plain value.
void frmExpandTables100(const Frm100Tables& tables, unsigned int* pixels, std::size_t pixelCount);

// The same expansion a stretch of pixels at a time, so that it can follow
// the widening of each stretch while it is in the cache: the read position
// in each table carries over from one call to the next.
class Frm100Expander {
public:
    explicit Frm100Expander(const Frm100Tables& tables);
    void expand(unsigned int* pixels, std::size_t count);

private:
    void expandEach(unsigned int* pixels, std::size_t count);
    Frm100Tables tables;
    int underSize;
    std::size_t under, over2, over4;
    bool addBaseline;
    std::size_t nextUnder = 0, next2 = 0, next4 = 0;
};

// Padded size of a FORMAT 100 table of n entries of b bytes.
inline std::uint64_t frmPaddedTableBytes(std::int64_t n, int b) {
    if (n <= 0 || b <= 0) return 0;
    return ((static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(b) + 15) / 16) * 16;
}

}  // namespace KT

#endif
