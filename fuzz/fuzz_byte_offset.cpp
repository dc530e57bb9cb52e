// Our byte-offset decoder against CBFlib's cbf_decompress_byte_offset, on
// any stream, called as the mini-CBF reader always called it (4-byte
// elements, 32 data bits).  The first input byte chooses the element sign,
// the byte order word and how many values are asked for; the rest is the
// stream, copied to a block of exactly its size so that AddressSanitizer
// sees any read past it.
//
// Where ours decodes all the values asked for, CBFlib's first values must be
// the same, bit for bit.  Where ours stops early (a difference cut by the
// end of the data: the reader's "decompression failed"), the values before
// the stop must be the same, and CBFlib may have at most one value more,
// the cut difference, which it completes with zero bytes.  The same stream
// decoded in two pieces, cut anywhere, gives the same values as in one.
#include <cbf.h>
#include <cbf_byte_offset.h>
#include <cbf_file.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "frame/byte_offset.h"

namespace {

const char* const byteOrders[3] = {"LITTLE_ENDIAN", "BIG_ENDIAN", ""};

// CBFlib decodes every difference in the size it is given, whatever count it
// is told, and completes a cut one: room for as many values as bytes.
std::vector<std::int32_t> cbflibDecode(const unsigned char* stream, std::size_t size, std::size_t count,
                                       int elementsSigned, const char* byteOrder, std::size_t* read) {
    std::vector<std::int32_t> out(count + size + 16, 0);
    *read = 0;
    // fmemopen refuses a size of 0.
    static unsigned char none[1];
    std::FILE* f = fmemopen(size ? const_cast<unsigned char*>(stream) : none, size ? size : 1, "rb");
    if (!f) std::abort();
    cbf_file* file = nullptr;
    if (cbf_make_file(&file, f) != 0 || !file) std::abort();
    const int status = cbf_decompress_byte_offset(out.data(), 4, elementsSigned, count, read, size, 0, 32,
                                                  elementsSigned, file, 0, byteOrder, 2, count, 1, 1, 0);
    cbf_free_file(&file);
    if (status != 0) *read = 0;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const unsigned char mode = data[0];
    const int elementsSigned = mode & 1;
    const char* byteOrder = byteOrders[(mode >> 1) % 3];
    std::unique_ptr<unsigned char[]> stream(new unsigned char[size - 1 ? size - 1 : 1]);
    if (size > 1) std::memcpy(stream.get(), data + 1, size - 1);
    const std::size_t n = size - 1;
    // As many values as bytes (most streams end early then), or a few less.
    const std::size_t count = (mode >> 3) == 0 ? n : n / (1 + (mode >> 3));

    std::unique_ptr<unsigned int[]> ours(new unsigned int[count ? count : 1]);
    std::uint32_t running = 0;
    const KT::ByteOffsetDecoded decoded = KT::decodeByteOffset(stream.get(), n, count, &running, false, ours.get());
    if (decoded.values > count || decoded.bytes > n) std::abort();
    if (decoded.values > 0 && running != ours[decoded.values - 1]) std::abort();

    std::size_t read = 0;
    // Only the bytes ours decoded when it got all values (the reader never
    // hands CBFlib more), else the whole stream.
    const std::size_t given = decoded.values == count ? static_cast<std::size_t>(decoded.bytes) : n;
    const std::vector<std::int32_t> theirs = cbflibDecode(stream.get(), given, count, elementsSigned, byteOrder, &read);
    if (decoded.values == count) {
        if (read != count) std::abort();
    } else if (read < decoded.values || read > decoded.values + 1) {
        std::abort();
    }
    for (std::size_t i = 0; i < decoded.values; ++i)
        if (static_cast<std::uint32_t>(theirs[i]) != ours[i]) std::abort();

    // Clipped: the same values with the negative ones 0.
    std::unique_ptr<unsigned int[]> clipped(new unsigned int[count ? count : 1]);
    running = 0;
    const KT::ByteOffsetDecoded again = KT::decodeByteOffset(stream.get(), n, count, &running, true, clipped.get());
    if (again.values != decoded.values || again.bytes != decoded.bytes) std::abort();
    for (std::size_t i = 0; i < decoded.values; ++i)
        if (clipped[i] != (ours[i] > 0x7fffffffu ? 0u : ours[i])) std::abort();

    // In two pieces: the first cut anywhere (the reader's piece ends where
    // it ends), the second from where the first stopped.
    if (n > 0) {
        const std::size_t cut = mode % (n + 1);
        std::unique_ptr<unsigned int[]> pieces(new unsigned int[count ? count : 1]);
        running = 0;
        const KT::ByteOffsetDecoded first = KT::decodeByteOffset(stream.get(), cut, count, &running, false, pieces.get());
        const KT::ByteOffsetDecoded second = KT::decodeByteOffset(
            stream.get() + first.bytes, n - first.bytes, count - first.values, &running, false, pieces.get() + first.values);
        if (first.values + second.values != decoded.values || first.bytes + second.bytes != decoded.bytes) std::abort();
        if (std::memcmp(pieces.get(), ours.get(), decoded.values * sizeof(unsigned int)) != 0) std::abort();
    }
    return 0;
}
