// An anonymous temporary stdio file holding given bytes, for the tests of the
// readers that take a FILE*.
#ifndef KESTRANE_TESTS_STDIO_FILE_H
#define KESTRANE_TESTS_STDIO_FILE_H

#include <cstdio>
#include <memory>
#include <vector>

namespace kt_test {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A temporary file with the bytes, positioned at its start; closed and
// removed when the File goes.
inline File fileOf(const std::vector<unsigned char>& bytes) {
    File f(std::tmpfile());
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f.get());
    std::rewind(f.get());
    return f;
}

}  // namespace kt_test

#endif
