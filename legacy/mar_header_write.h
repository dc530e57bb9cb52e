// Writing the headers of mar image-plate frames: the mar345 header (binary
// block and 64-byte keyword lines, 4096 bytes) and the older mar image
// header (124-byte block and 16-byte text fields).  They write from the
// start of the caller's open descriptor and leave it open; the pixel data
// after the header are the caller's business.
#ifndef KESTRANE_LEGACY_MAR_HEADER_WRITE_H
#define KESTRANE_LEGACY_MAR_HEADER_WRITE_H

#include "frame/mar_header.h"

namespace KT {

// 1 when the whole 4096-byte header was written, else 0 (with an "ERROR:
// only ... bytes written" line on standard error when writing fell short).
// The record is taken by value: byteOrder and date are set in the copy.
int writeMar345Header(int fd, Mar345Header header);
// 1 when at least 2 * I0 bytes were written, else 0.  `value` is written as
// the second 16-byte text field.
int writeOldMarHeader(int fd, int value, OldMarHeader header);
OldMarHeader oldMarHeaderDefaults();
// Swaps the two bytes of each of byteCount / 2 words.
void swapWords16(short* data, int byteCount);

}  // namespace KT

#endif
