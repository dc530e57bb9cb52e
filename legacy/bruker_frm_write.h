// Bruker frame output: the 7680-byte header block and 32-bit pixels written
// as a FORMAT 86 frame (1, 2 or 4 bytes per pixel with 16-character overflow
// records) or as a FORMAT 100 frame (the smallest of five encodings, with
// underflow, 2-byte and 4-byte overflow tables).
//
// The writers consume the pixel array: flagged values are replaced and the
// array is packed in place to the chosen width.  They return 0, or 1 after a
// "FRM2FRM-" message on standard output; they never throw.
#ifndef KESTRANE_LEGACY_BRUKER_FRM_WRITE_H
#define KESTRANE_LEGACY_BRUKER_FRM_WRITE_H

namespace KT {

int frmWriteHeader(int handle, const char* header, int* count);
int frmWriteData(int handle, int n, int size, const void* data, int* count);
int frmWriteBytes(int handle, int n, const void* data, int* count);

// Rewrites the NCOUNTS line with the frame's total and writes the frame in
// the layout of its FORMAT line (86 or 100; anything else: 1, no file).
int frmWrite(const char* name, char* header, int* pixels);
int frmWrite86(const char* name, char* header, int* pixels);
int frmWrite100(const char* name, char* header, int* pixels);

}  // namespace KT

#endif
