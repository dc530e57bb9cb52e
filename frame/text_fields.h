// Numbers from header text, read the way "%d" and "%f" read them: from the
// start of the text, leading white space skipped.  A text that does not
// begin with a number leaves the target unchanged and answers false.  Also
// the other way: text printed from a printf format.
#ifndef KESTRANE_FRAME_TEXT_FIELDS_H
#define KESTRANE_FRAME_TEXT_FIELDS_H

#include <string>
#include <vector>

namespace KT {

bool scanInt(const std::string& text, int* value);
bool scanFloat(const std::string& text, float* value);
// Reads up to count blank-separated floats into values[0..count); returns how
// many were read (the first failure ends the scan, as a "%f %f ..." format).
int scanFloats(const std::string& text, float* values, int count);
// Reads up to max numbers from the start of text, each as strtoll (base 10),
// strtod or strtof reads it (leading white space skipped, 64-bit integers
// kept whole), until one is not a number; returns how many were read.
int scanNumbers(const std::string& text, long long* values, int max);
int scanNumbers(const std::string& text, double* values, int max);
int scanNumbers(const std::string& text, float* values, int max);
// The words of a text, split at white space.
std::vector<std::string> splitWords(const std::string& text);
// The text a printf format makes of the values, cut at 511 characters.
std::string printText(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace KT

#endif
