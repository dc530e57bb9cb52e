// A regular file opened for reading, closed on every path (RAII).  Every
// reader goes through it: it knows the file's size, so a reader can check a
// size, count or offset from a header against the real file before it
// allocates or reads.  Anything else (a FIFO, a device, a directory) does
// not open.
#ifndef KESTRANE_FRAME_INPUT_FILE_H
#define KESTRANE_FRAME_INPUT_FILE_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace KT {

class InputFile {
public:
    InputFile() = default;
    explicit InputFile(const std::string& path) { open(path); }
    ~InputFile() { close(); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool open(const std::string& path);
    void close();
    bool isOpen() const { return file != nullptr; }

    // Size of the file when it was opened.
    std::uint64_t size() const { return fileSize; }
    std::uint64_t position() const;
    // Bytes left from the current position to the end of the file.
    std::uint64_t remaining() const;
    bool seek(std::uint64_t offset);
    bool skip(std::uint64_t count);

    // Reads up to n bytes at the current position; returns the count read.
    std::size_t read(void* buffer, std::size_t n);
    // Reads exactly n bytes; false on a short read.
    bool readExact(void* buffer, std::size_t n) { return read(buffer, n) == n; }
    bool readAt(std::uint64_t offset, void* buffer, std::size_t n) {
        return seek(offset) && readExact(buffer, n);
    }

    // Reads the next line without its line feed.  Returns false when the end
    // of the file came before any character.  reachedEnd() tells whether the
    // end of the file was met (a last line without a line feed).
    bool readLine(std::string& line);
    bool reachedEnd() const;

    // The stdio stream, for libraries that want one.
    std::FILE* handle() { return file; }

private:
    std::FILE* file = nullptr;
    std::uint64_t fileSize = 0;
};

// a * b * c in 64 bits; false when the product overflows or a factor is negative.
bool multiplySize(std::int64_t a, std::int64_t b, std::int64_t c, std::uint64_t* product);

}  // namespace KT

#endif
