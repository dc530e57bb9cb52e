// Numbers read from and printed into header text.
#include "frame/text_fields.h"

#include <cstdarg>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace KT {

// Parses at 64 bits and then keeps the low 32, so "4294967297" (2^32 + 1) stores 1. On failure
// *value is untouched.
bool scanInt(const std::string& text, int* value) {
    long long v = 0;
    if (scanNumbers(text, &v, 1) != 1) return false;
    // Out-of-range text wraps the way the C library's "%d" stores it.
    *value = static_cast<int>(static_cast<unsigned int>(static_cast<unsigned long long>(v)));
    return true;
}

bool scanFloat(const std::string& text, float* value) {
    // Compared with 1 because sscanf returns EOF, a nonzero value, for empty text.
    return std::sscanf(text.c_str(), "%f", value) == 1;
}

int scanFloats(const std::string& text, float* values, int count) {
    const char* at = text.c_str();
    int read = 0;
    while (read < count) {
        int used = 0;
        // "%n" stores the characters consumed and is not counted in the result. For "1.5 2.5" used
        // is 3, then 4 including the blank.
        if (std::sscanf(at, "%f%n", &values[read], &used) != 1) break;
        at += used;
        ++read;
    }
    return read;
}

namespace {

// The unnamed last parameter only selects the overload by type; scanEach passes its values pointer
// for that, and it is never read.
long long parse(const char* at, char** end, long long*) { return std::strtoll(at, end, 10); }
double parse(const char* at, char** end, double*) { return std::strtod(at, end); }
float parse(const char* at, char** end, float*) { return std::strtof(at, end); }

template <class Number>
int scanEach(const std::string& text, Number* values, int max) {
    const char* at = text.c_str();
    int count = 0;
    while (count < max) {
        char* end = nullptr;
        const Number v = parse(at, &end, values);
        // An unmoved end means nothing was converted: "12 abc" stores 12 and returns 1.
        if (end == at) break;
        values[count++] = v;
        at = end;
    }
    return count;
}

}  // namespace

int scanNumbers(const std::string& text, long long* values, int max) { return scanEach(text, values, max); }
int scanNumbers(const std::string& text, double* values, int max) { return scanEach(text, values, max); }
int scanNumbers(const std::string& text, float* values, int max) { return scanEach(text, values, max); }

std::vector<std::string> splitWords(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    while (in >> word) words.push_back(word);
    return words;
}

std::string printText(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    // Passing the buffer size cuts longer text to 511 characters plus the terminating NUL.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

}  // namespace KT
