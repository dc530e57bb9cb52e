// Line-level helpers of the Bruker frame header, shared by the frame reader
// and the programs' frame writer and converter: messages in the "FRM2FRM-"
// style, the value field of a header line, the numbers in it, and a line
// rewritten from a printf format.
#ifndef KESTRANE_FRAME_BRUKER_FRM_LINES_H
#define KESTRANE_FRAME_BRUKER_FRM_LINES_H

#include <string>

namespace KT {

// printf to standard output, flushed at once so that the messages keep their
// order with the caller's own output.
void frmSay(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Formats up to 255 characters and puts them on header line k with
// frmReplaceLine (blank-padded, up to the first CR or LF).
void frmPrintLine(char* header, int k, const char* format, ...) __attribute__((format(printf, 3, 4)));

// The value field of header line k (characters 8 to 79), ending early at a NUL.
std::string frmLineValue(const char* header, int k);

// Up to max blank-separated integers from the start of text, as "%d %d ..."
// reads them: values out of the 32-bit range wrap the way the C library
// stores them.  Returns how many were read.
int frmScanIntegers(const std::string& text, long long* values, int max);

// The first integer of text (as frmScanIntegers reads it), or fallback.
int frmLeadingInt(const std::string& text, int fallback);

}  // namespace KT

#endif
