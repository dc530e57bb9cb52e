// Expected Bruker header lines and fields for the tests: text blank-padded or
// cut to the 80 characters of a header line (or to another width).
#ifndef KESTRANE_TESTS_BRUKER_LINES_H
#define KESTRANE_TESTS_BRUKER_LINES_H

#include <cstddef>
#include <string>

namespace kt_test {

inline std::string padded(const std::string& text, std::size_t width = 80) {
    std::string s = text;
    s.resize(width, ' ');
    return s;
}

}  // namespace kt_test

#endif
