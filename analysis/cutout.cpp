// Cut-out of a box of the frame as a grey-level binary PPM ("P6") file in the
// current directory.  The header "P6 <w> <h> 255 " ends in a blank (no line
// feed); every pixel is three equal bytes, the negative of the grey level
// relative to the cut-out's own mean.
#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <vector>

#include "analysis/scaling.h"
#include "frame/Kestrane"
#include "frame/pixel_limits.h"

namespace KT {

namespace {

// The file made by mkstemp: closed on every path, and removed unless the
// cut-out was written completely.
class CutOutFile {
public:
    CutOutFile() {
        name = new char[20];
        std::srand(static_cast<unsigned>(std::time(nullptr)));
        std::snprintf(name, 20, "kesttmp%dXXXXXX", std::rand() % 100);
        fd = ::mkstemp(name);
        if (fd < 0) {
            delete[] name;
            throw KestraneException("error creating image copy");
        }
    }
    ~CutOutFile() {
        if (fd >= 0) ::close(fd);
        if (name) {
            ::unlink(name);
            delete[] name;
        }
    }
    CutOutFile(const CutOutFile&) = delete;
    CutOutFile& operator=(const CutOutFile&) = delete;

    void write(const void* data, std::size_t n) {
        const char* bytes = static_cast<const char*>(data);
        while (n > 0) {
            ssize_t done = ::write(fd, bytes, n);
            if (done < 0 && errno == EINTR) continue;
            if (done <= 0) throw KestraneException("error writing image copy");
            bytes += done;
            n -= static_cast<std::size_t>(done);
        }
    }

    // Closes the complete file and hands its name to the caller.
    char* release() {
        int status = ::close(fd);
        fd = -1;
        if (status != 0) throw KestraneException("error writing image copy");
        char* result = name;
        name = nullptr;
        return result;
    }

private:
    char* name = nullptr;
    int fd = -1;
};

}  // namespace

char* Kestrane::getImage(double rate, int upleftX, int upleftY, int boxW, int boxH) {
    if (!image) throw KestraneException("NULL image");

    // The box lies inside the frame and the rate is a positive number.
    if (!(rate > 0) || std::isinf(rate) || boxW <= 0 || boxH <= 0 || upleftX < 0 || upleftY < 0 ||
        static_cast<std::int64_t>(upleftX) + boxW > width || static_cast<std::int64_t>(upleftY) + boxH > height)
        throw KestraneException("wrong size");
    // A size changed after the buffer was made (setWidth, setHeight, a failed
    // load) may name rows the buffer does not hold.
    if (!sizeFitsBuffer(width, height, imageCount)) throw KestraneException("wrong size");

    // Whole scale factor: rate below 1 reduces by floor(1 / rate), rate of 1
    // or more enlarges by floor(rate).
    const bool reduce = rate < 1;
    const double factor = std::floor(reduce ? 1.0 / rate : rate);
    std::int64_t outW, outH;
    int f;
    if (reduce) {
        // A factor beyond any box leaves nothing, as the largest int does.
        f = factor >= INT_MAX ? INT_MAX : static_cast<int>(factor);
        outW = boxW / f;
        outH = boxH / f;
    } else {
        if (factor > INT_MAX) throw KestraneException("wrong size");
        f = static_cast<int>(factor);
        outW = static_cast<std::int64_t>(f) * boxW;
        outH = static_cast<std::int64_t>(f) * boxH;
        if (outW > INT_MAX || outH > INT_MAX ||
            static_cast<std::uint64_t>(outW) * static_cast<std::uint64_t>(outH) > maxFramePixels)
            throw KestraneException("wrong size");
    }
    const int W = static_cast<int>(outW), H = static_cast<int>(outH);
    const std::size_t outCount = static_cast<std::size_t>(outW) * static_cast<std::size_t>(outH);

    // The box, row by row, with the frame's width as its row length.
    const std::size_t boxCount = static_cast<std::size_t>(boxW) * static_cast<std::size_t>(boxH);
    std::unique_ptr<unsigned int[]> box(new (std::nothrow) unsigned int[boxCount]);
    if (!box) throw KestraneException("error allocating image copy");
    for (int j = 0; j < boxH; ++j)
        std::memcpy(box.get() + static_cast<std::size_t>(j) * boxW,
                    image + static_cast<std::size_t>(upleftY + j) * static_cast<std::size_t>(width) + upleftX,
                    static_cast<std::size_t>(boxW) * sizeof(unsigned int));

    CutOutFile file;
    char header[64];
    const int headerLength = std::snprintf(header, sizeof header, "P6 %d %d 255 ", W, H);
    file.write(header, static_cast<std::size_t>(headerLength));

    std::unique_ptr<unsigned int[]> scaled(new (std::nothrow) unsigned int[outCount]);
    std::unique_ptr<unsigned char[]> grey(new (std::nothrow) unsigned char[outCount]);
    if (!scaled || !grey) throw KestraneException("error allocating image copy");

    if (reduce)
        reduceImage(box.get(), boxW, boxH, f, scaled.get());
    else
        enlargeImage(box.get(), boxW, boxH, f, scaled.get());
    box.reset();
    downSample(scaled.get(), W, H, true, grey.get());
    scaled.reset();
    invertImage(grey.get(), W, H);

    // Each grey byte becomes three equal bytes, written row by row.
    std::vector<unsigned char> row(static_cast<std::size_t>(W) * 3);
    for (int y = 0; y < H; ++y) {
        const unsigned char* in = grey.get() + static_cast<std::size_t>(y) * W;
        for (std::size_t x = 0; x < static_cast<std::size_t>(W); ++x) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = in[x];
        file.write(row.data(), row.size());
    }
    return file.release();
}

}  // namespace KT
