// Changes to a Bruker frame in memory before it is written: header
// conversion between the FORMAT 86 and FORMAT 100 number layouts, the
// FILTER2 line, 2 x 2 binning, trimming to a centred square, truncation to a
// corner and reorientation.  The pixel functions work in place on the
// rows * columns array; results are packed row-major from its start.
#ifndef KESTRANE_LEGACY_BRUKER_FRM_CONVERT_H
#define KESTRANE_LEGACY_BRUKER_FRM_CONVERT_H

namespace KT {

// A new upper-case copy of text (release with delete[]).
char* upperCaseCopy(const char* text);

// Rewrite one 72-character value field of integers or reals in the chosen
// layout; a field without numbers is left as it is.  A value too wide for
// its column makes the whole field fall back to the values separated by
// single blanks, so that it stays inside its 72 characters and reads back.
void frmReformatIntegers(char* field, int toFormat100);
void frmReformatReals(char* field, int toFormat100);
int frmConvertHeader(char* header, int toFormat100);
int frmUpdateFilter2(char* header, int newVersion);

// 0, or 1 when refused (nothing changed).
int frmBin2x2(char* header, int* pixels);
int frmTrim(char* header, int* pixels);
int frmTruncate(char* header, int* pixels);
// Codes 1 to 8; 0, or -1 on failure.
int frmReorient(int code, char* header, int* pixels);

}  // namespace KT

#endif
