// The byte-offset decoder on streams of every difference width, cut ones
// among them, and on streams of CBFlib's own compressor.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frame/byte_offset.h"
#include "tests/fixtures/cbf_writer.h"

namespace {

struct Decoded {
    std::vector<unsigned int> values;
    std::uint64_t bytes = 0;
};

Decoded decode(const std::vector<unsigned char>& stream, std::uint64_t most, bool clip = false, std::uint32_t start = 0) {
    Decoded d;
    d.values.assign(most, 0xdeadbeefu);
    std::uint32_t running = start;
    const KT::ByteOffsetDecoded r = KT::decodeByteOffset(stream.data(), stream.size(), most, &running, clip, d.values.data());
    d.values.resize(r.values);
    d.bytes = r.bytes;
    return d;
}

}  // namespace

TEST(ByteOffset, DifferencesOfEveryWidthAndCutOnes) {
    struct Case {
        const char* what;
        std::vector<unsigned char> stream;
        std::uint64_t most;
        std::vector<unsigned int> values;
        std::uint64_t bytes;
    } cases[] = {
        {"one-byte steps", {5, 0xfd, 0x7f}, 3, {5, 2, 129}, 3},
        {"two-byte step", {0x80, 0xe8, 0x03, 0x80, 0x18, 0xfc}, 2, {1000, 0}, 6},
        {"four-byte step", {0x80, 0x00, 0x80, 0x10, 0x27, 0x01, 0x00, 1}, 2, {75536, 75537}, 8},
        // 2^40 + 3 counts by its low 32 bits, as 32-bit elements keep it.
        {"eight-byte step", {0x80, 0x00, 0x80, 0x00, 0x00, 0x00, 0x80, 3, 0, 0, 0, 0, 1, 0, 0}, 1, {3}, 15},
        {"sum past 2^31 - 1", {0x80, 0x00, 0x80, 0xff, 0xff, 0xff, 0x7f, 1}, 2, {0x7fffffffu, 0x80000000u}, 8},
        {"sum below 0", {1, 0xfd}, 2, {1, 0xfffffffeu}, 2},
        {"room for fewer values", {1, 1, 1, 1}, 2, {1, 2}, 2},
        {"empty", {}, 3, {}, 0},
        {"escape alone at the end", {4, 0x80}, 3, {4}, 1},
        {"two-byte step cut", {4, 0x80, 0x05}, 3, {4}, 1},
        {"four-byte step cut", {4, 0x80, 0x00, 0x80, 1, 2, 3}, 3, {4}, 1},
        {"eight-byte step cut", {4, 0x80, 0x00, 0x80, 0x00, 0x00, 0x00, 0x80, 1, 2, 3, 4, 5, 6, 7}, 3, {4}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded d = decode(c.stream, c.most);
        EXPECT_EQ(d.values, c.values);
        EXPECT_EQ(d.bytes, c.bytes);
    }
}

TEST(ByteOffset, RunningValueCarriesOverAndClippingKeepsTheSum) {
    // Clipped values are stored as 0 while the sum goes on from the value.
    const Decoded clipped = decode({0xfe, 3, 0x80, 0x00, 0x80, 0x00, 0x00, 0x00, 0xc0, 0x80, 0x00, 0x80, 0x00, 0x00, 0x00, 0x40}, 4, true, 0);
    EXPECT_EQ(clipped.values, (std::vector<unsigned int>{0, 1, 0, 1}));
    const Decoded from = decode({1, 0xff}, 2, false, 41);
    EXPECT_EQ(from.values, (std::vector<unsigned int>{42, 41}));
}

TEST(ByteOffset, StreamsOfCbflibsCompressorInOnePieceAndCutAnywhere) {
    std::vector<std::int32_t> values;
    std::uint32_t state = 99;
    for (int i = 0; i < 3000; ++i) {
        state = state * 1664525u + 1013904223u;
        const int kind = static_cast<int>(state >> 29);
        std::int32_t v = static_cast<std::int32_t>(state >> 26) - 32;
        if (kind == 1) v = static_cast<std::int32_t>(state >> 16) - 30000;
        if (kind == 2) v = static_cast<std::int32_t>(state);
        if (kind == 3) v = -1;
        values.push_back(v);
    }
    values.push_back(INT32_MIN);
    values.push_back(INT32_MAX);
    const std::vector<unsigned char> stream = kt_fixtures::byteOffsetCompress(values);
    std::vector<unsigned int> expected(values.begin(), values.end());

    const Decoded whole = decode(stream, values.size());
    EXPECT_EQ(whole.values, expected);
    EXPECT_EQ(whole.bytes, stream.size());

    // Decoded in two pieces, the first ending at any byte: a difference cut
    // there is left for the second.
    std::size_t wrong = 0;
    for (std::size_t cut = 0; cut <= 200; ++cut) {
        std::vector<unsigned int> out(values.size());
        std::uint32_t running = 0;
        const KT::ByteOffsetDecoded first = KT::decodeByteOffset(stream.data(), cut, out.size(), &running, false, out.data());
        const KT::ByteOffsetDecoded second =
            KT::decodeByteOffset(stream.data() + first.bytes, stream.size() - first.bytes, out.size() - first.values,
                                 &running, false, out.data() + first.values);
        if (first.values + second.values != values.size() || out != expected) ++wrong;
    }
    EXPECT_EQ(wrong, 0u);
}

namespace {

// One difference at a time, as the format defines it: the values and bytes
// of the whole differences within size bytes, at most `most` values.
Decoded stepByStep(const std::vector<unsigned char>& s, std::uint64_t size, std::uint64_t most, bool clip,
                   std::uint32_t v) {
    Decoded d;
    std::uint64_t at = 0;
    while (d.values.size() < most && at < size) {
        std::uint32_t step;
        std::uint64_t width;
        if (s[at] != 0x80) {
            step = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(s[at])));
            width = 1;
        } else if (at + 3 <= size && !(s[at + 1] == 0x00 && s[at + 2] == 0x80)) {
            step = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(s[at + 1] | s[at + 2] << 8)));
            width = 3;
        } else if (at + 7 <= size) {
            step = static_cast<std::uint32_t>(s[at + 3] | s[at + 4] << 8 | s[at + 5] << 16) |
                   static_cast<std::uint32_t>(s[at + 6]) << 24;
            width = 7;
        } else {
            break;
        }
        v += step;
        d.values.push_back(clip && v > 0x7fffffffu ? 0u : v);
        at += width;
    }
    d.bytes = at;
    return d;
}

}  // namespace

// Long runs of one-byte steps are decoded many at a time: an escape at each
// place of such a run, sums that cross 2^31 (clipped or not) and 2^32, and
// the room or the data ending at each place must all give what one step at a
// time gives.
TEST(ByteOffset, LongRunsOfOneByteStepsAgreeWithOneStepAtATime) {
    std::uint32_t state = 7;
    std::size_t checked = 0, wrong = 0;
    for (int escapeAt = 0; escapeAt < 40; ++escapeAt) {
        std::vector<unsigned char> stream;
        for (int i = 0; i < 200; ++i) {
            state = state * 1664525u + 1013904223u;
            if (i == escapeAt || i % 53 == 52) {
                // A two-byte step of +-1000, or a four-byte one every other time.
                if (i % 2) {
                    stream.insert(stream.end(), {0x80, 0xe8, 0x03});
                } else {
                    stream.insert(stream.end(), {0x80, 0x00, 0x80, 0x18, 0xfc, 0xff, 0xff});
                }
                continue;
            }
            // -127 .. 127, never the escape byte; the walk drifts downwards
            // at the start so that a sum from near 2^31 or 0 crosses it.
            const int step = static_cast<int>(state >> 24) % 255 - 127 - (i < 60 ? 40 : 0);
            stream.push_back(static_cast<unsigned char>(static_cast<signed char>(step < -127 ? -127 : step)));
        }
        for (std::uint32_t start : {0u, 100u, 0x80000400u, 0x00000800u, 0xfffff000u})
            for (bool clip : {false, true})
                for (std::uint64_t end : {std::uint64_t(stream.size()), std::uint64_t(escapeAt + 17),
                                          std::uint64_t(escapeAt + 33), std::uint64_t(escapeAt + 1)})
                    for (std::uint64_t most : {std::uint64_t(500), std::uint64_t(escapeAt + 5), std::uint64_t(31)}) {
                        const std::uint64_t size = end < stream.size() ? end : stream.size();
                        const std::vector<unsigned char> piece(stream.begin(), stream.begin() + static_cast<long>(size));
                        const Decoded expected = stepByStep(stream, size, most, clip, start);
                        const Decoded got = decode(piece, most, clip, start);
                        ++checked;
                        if (got.values != expected.values || got.bytes != expected.bytes) ++wrong;
                    }
    }
    EXPECT_EQ(wrong, 0u) << "of " << checked;
}
