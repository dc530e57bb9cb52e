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

    // Up to n bytes at offset with pread, past the stream (whose position
    // stays where it was); the count read.
    std::size_t readFullyAt(std::uint64_t offset, void* buffer, std::size_t n);

    // Reads bytes [offset, offset + n) a piece at a time (see readPieces
    // below), past the stream: its position stays where it was.
    template <typename Consume>
    std::uint64_t readPieces(std::uint64_t offset, std::uint64_t n, Consume&& consume);

    // The stdio stream, for libraries that want one.
    std::FILE* handle() { return file; }

private:
    std::FILE* file = nullptr;
    std::uint64_t fileSize = 0;
};

// Up to n bytes at offset of the file descriptor fd, with pread (retried when
// interrupted or short); the count read, fewer at the end of the file or on
// an error.
std::size_t readFullyAt(int fd, std::uint64_t offset, void* buffer, std::size_t n);

// The piece buffer of readPieces: filePieceBytes long, its start at the same
// place within a 4 KiB page as `offset` is within the file, as the page
// cache holds it.  A copy from the page cache to an address a few bytes past
// it (say 16 bytes past a page boundary, as a fresh heap block starts) makes
// every store look as if it hit the next load (4 KiB aliasing) and runs at
// half speed or worse.  One buffer per thread, kept for the next load; null
// when there is no memory for it.
constexpr std::size_t filePieceBytes = 128u << 10;
unsigned char* pieceBuffer(std::uint64_t offset);

// Reads bytes [offset, offset + n) of fd a piece at a time into a buffer that
// stays in the cache, and hands each piece to consume(const unsigned char*
// piece, std::size_t size), in order.  Every piece but the last is
// filePieceBytes long, so values of 1, 2, 4 or 8 bytes never straddle two
// pieces.  A reader that widens or decodes each piece into its frame buffer
// writes that buffer once, where reading all the bytes into it first and
// widening them in place would touch it twice.  Returns the bytes handed
// over: fewer than n when the file ends early or a read fails.
template <typename Consume>
std::uint64_t readPieces(int fd, std::uint64_t offset, std::uint64_t n, Consume&& consume) {
    unsigned char* buffer = pieceBuffer(offset);
    if (!buffer) return 0;
    std::uint64_t done = 0;
    while (done < n) {
        const std::size_t want = n - done < filePieceBytes ? static_cast<std::size_t>(n - done) : filePieceBytes;
        const std::size_t got = readFullyAt(fd, offset + done, buffer, want);
        // A short piece is handed over whole values at most; the rest is lost.
        if (got < want) {
            const std::size_t whole = got & ~static_cast<std::size_t>(15);
            if (whole) consume(static_cast<const unsigned char*>(buffer), whole);
            return done + whole;
        }
        consume(static_cast<const unsigned char*>(buffer), got);
        done += got;
    }
    return done;
}

template <typename Consume>
std::uint64_t InputFile::readPieces(std::uint64_t offset, std::uint64_t n, Consume&& consume) {
    if (!file) return 0;
    return KT::readPieces(fileno(file), offset, n, consume);
}

// a * b * c in 64 bits; false when the product overflows or a factor is negative.
bool multiplySize(std::int64_t a, std::int64_t b, std::int64_t c, std::uint64_t* product);

}  // namespace KT

#endif
