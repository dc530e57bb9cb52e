// The Bruker overflow decoders on any bytes.
//   byte 0: 0 = FORMAT 86 records, else FORMAT 100 tables
//   byte 1: pixel count (the stored pixels are taken from the data too)
//   FORMAT 100: byte 2 underflow count - 1 (0 = none), byte 3 underflow entry
//   size (1, 2 or 4), bytes 4 and 5 the byte counts of the underflow and the
//   16-bit table (each at most what is left); the rest is the 32-bit table.
#include <cstdint>
#include <vector>

#include "frame/bruker_frm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const bool records = data[0] == 0;
    const std::size_t pixelCount = data[1];
    data += 2;
    size -= 2;
    std::vector<unsigned int> pixels(pixelCount);
    for (std::size_t i = 0; i < pixelCount; ++i) pixels[i] = i < size ? data[i] * 257u : 65535u;
    if (records) {
        KT::frmApplyRecords86(data, size, pixels.data(), pixels.size());
        return 0;
    }
    if (size < 4) return 0;
    KT::Frm100Tables tables;
    tables.underflowCount = static_cast<int>(data[0]) - 1;
    tables.underflowEntrySize = data[1] == 2 || data[1] == 4 ? data[1] : 1;
    std::size_t rest = size - 4;
    const unsigned char* at = data + 4;
    std::size_t underflowBytes = data[2] < rest ? data[2] : rest;
    tables.underflow = at;
    tables.underflowBytes = underflowBytes;
    at += underflowBytes;
    rest -= underflowBytes;
    std::size_t overflow2Bytes = data[3] < rest ? data[3] : rest;
    tables.overflow2 = at;
    tables.overflow2Bytes = overflow2Bytes;
    at += overflow2Bytes;
    rest -= overflow2Bytes;
    tables.overflow4 = at;
    tables.overflow4Bytes = rest;
    tables.baseline = 7;
    KT::frmExpandTables100(tables, pixels.data(), pixels.size());
    return 0;
}
