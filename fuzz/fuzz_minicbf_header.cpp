// The mini-CBF header text and the MIME header of its binary section, and
// the measuring of a byte-offset stream, on any bytes.
#include <cstdint>

#include "frame/cbf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    (void)KT::isMiniCbfFirstLine(text, size);
    KT::MiniCbfHeader header = KT::parseMiniCbfHeader(text, size);
    (void)header;
    KT::MimeBinaryHeader mime = KT::parseMimeBinaryHeader(text, size);
    if (mime.found && mime.dataOffset <= size) {
        const unsigned char* stream = data + mime.dataOffset;
        const std::uint64_t left = size - mime.dataOffset;
        (void)KT::byteOffsetLength(stream, left, left);
        (void)KT::byteOffsetPrefix(stream, left, left / 2 + 1);
    }
    return 0;
}
