// The bounded file reader every format reader uses.
#include "frame/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace KT {

// Only regular files are opened.  A frame is opened more than once (format
// detection, then the reader), which a FIFO or a device does not survive,
// and the readers check sizes against the file's size.  The open does not
// wait: a FIFO opened for reading would otherwise block until a writer came.
bool InputFile::open(const std::string& path) {
    // Lets one object be reused for another file; a failed open leaves it closed with size 0.
    close();
    const int handle = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0) return false;
    struct stat st;
    // The check is made on the open descriptor, not the path, so it describes the very file that
    // will be read.
    if (fstat(handle, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(handle);
        return false;
    }
    // Non-blocking mode was wanted only for the open itself, so it is taken off again before the
    // stream is built.
    const int flags = fcntl(handle, F_GETFL);
    if (flags >= 0) fcntl(handle, F_SETFL, flags & ~O_NONBLOCK);
    // On success the stream owns the descriptor and fclose releases both. Until then each failing
    // path has to close the descriptor itself.
    file = fdopen(handle, "rb");
    if (!file) {
        ::close(handle);
        return false;
    }
    fileSize = static_cast<std::uint64_t>(st.st_size);
    return true;
}

// Clearing the pointer makes a second call, or the destructor after an explicit close, do nothing.
void InputFile::close() {
    if (file) std::fclose(file);
    file = nullptr;
    fileSize = 0;
}

std::uint64_t InputFile::position() const {
    if (!file) return 0;
    off_t at = ftello(file);
    return at < 0 ? 0 : static_cast<std::uint64_t>(at);
}

std::uint64_t InputFile::remaining() const {
    std::uint64_t at = position();
    // A seek may land past the end. In a 100-byte file at position 120 this gives 0, where the
    // plain unsigned subtraction would wrap to a huge count.
    return at >= fileSize ? 0 : fileSize - at;
}

bool InputFile::seek(std::uint64_t offset) {
    // off_t is signed, so a larger offset would turn negative in the cast. An offset beyond the
    // file's end is not refused here; the read that follows comes up short.
    if (!file || offset > static_cast<std::uint64_t>(INT64_MAX)) return false;
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool InputFile::skip(std::uint64_t count) {
    if (!file || count > static_cast<std::uint64_t>(INT64_MAX)) return false;
    return fseeko(file, static_cast<off_t>(count), SEEK_CUR) == 0;
}

std::size_t InputFile::read(void* buffer, std::size_t n) {
    if (!file || n == 0) return 0;
    return std::fread(buffer, 1, n, file);
}

bool InputFile::readLine(std::string& line) {
    line.clear();
    if (!file) return false;
    char* text = nullptr;
    std::size_t capacity = 0;
    ssize_t got = getline(&text, &capacity, file);
    if (got < 0) {
        // getline may have allocated the buffer even when it fails, so it is freed on this path
        // too.
        std::free(text);
        return false;
    }
    // Only the line feed goes: "ab\r\n" keeps its carriage return and becomes three characters. An
    // empty line gives an empty string and true. Assigning by length keeps embedded NUL bytes.
    if (got > 0 && text[got - 1] == '\n') --got;
    line.assign(text, static_cast<std::size_t>(got));
    std::free(text);
    return true;
}

bool InputFile::reachedEnd() const { return file && std::feof(file); }

std::size_t readFullyAt(int fd, std::uint64_t offset, void* buffer, std::size_t n) {
    unsigned char* at = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < n) {
        if (offset + done > static_cast<std::uint64_t>(INT64_MAX)) break;
        const ssize_t got = ::pread(fd, at + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        // Zero is the end of the file and a negative count an error; both end the loop with what
        // has been read so far.
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

std::size_t InputFile::readFullyAt(std::uint64_t offset, void* buffer, std::size_t n) {
    return file ? KT::readFullyAt(fileno(file), offset, buffer, n) : 0;
}

unsigned char* pieceBuffer(std::uint64_t offset) {
    const std::size_t page = 4096;
    struct Aligned {
        void operator()(unsigned char* p) const { std::free(p); }
    };
    // The extra page leaves room for a full piece after any shift from 0 to 4095. Offset 5000, for
    // example, starts the piece 904 bytes in. Later calls on the same thread return the same
    // memory, so a piece must be used before the next one is read.
    thread_local std::unique_ptr<unsigned char, Aligned> buffer(
        static_cast<unsigned char*>(std::aligned_alloc(page, filePieceBytes + page)));
    return buffer ? buffer.get() + offset % page : nullptr;
}

bool multiplySize(std::int64_t a, std::int64_t b, std::int64_t c, std::uint64_t* product) {
    // Checked before the casts, which would turn a negative factor into a huge unsigned one. A
    // zero factor is accepted and gives 0.
    if (a < 0 || b < 0 || c < 0) return false;
    unsigned __int128 p = static_cast<unsigned __int128>(a) * static_cast<unsigned __int128>(b);
    p *= static_cast<unsigned __int128>(c);
    if (p > static_cast<unsigned __int128>(INT64_MAX)) return false;
    *product = static_cast<std::uint64_t>(p);
    return true;
}

}  // namespace KT
