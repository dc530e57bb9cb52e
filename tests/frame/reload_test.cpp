// Loading frame after frame into one object, as the bindings do: the pixel
// buffer is kept when it is large enough, and every load, through the piece
// reads of the raw readers, gives exactly the file's pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "test_support.h"
#include "tests/frame_header.h"
#include "tests/fixtures/bruker_writer.h"
#include "tests/fixtures/mar_writer.h"
#include "tests/fixtures/oxford_writer.h"
#include "tests/fixtures/raxis_writer.h"
#include "tests/fixtures/smv_writer.h"

namespace {

std::uint32_t nextRandom(std::uint32_t& state) { return state = state * 1664525u + 1013904223u; }

// Writes a side x side frame with pixels from seed to path; returns the
// pixels a load must give.
using Writer = std::function<std::vector<unsigned int>(const std::string& path, int side, std::uint32_t seed)>;

std::vector<unsigned int> widened(const std::vector<std::uint16_t>& v) { return {v.begin(), v.end()}; }

std::vector<unsigned int> writeSmv(const std::string& path, int side, std::uint32_t seed, bool bigEndian) {
    kt_fixtures::SmvFrame f = kt_fixtures::adscFrame(side, side);
    f.bigEndian = bigEndian;
    f.set("BYTE_ORDER", bigEndian ? "big_endian" : "little_endian");
    for (auto& v : f.pixels) v = static_cast<std::uint16_t>(nextRandom(seed) >> 16);
    kt_fixtures::writeSmv(path, f);
    return widened(f.pixels);
}

std::vector<unsigned int> writeMarCcd(const std::string& path, int side, std::uint32_t seed) {
    kt_fixtures::MarCcdFrame f = kt_fixtures::marCcdFrame(side, side);
    for (auto& v : f.pixels) v = static_cast<std::uint16_t>(nextRandom(seed) >> 16);
    kt_test::writeFile(path, kt_fixtures::marCcdBytes(f));
    return widened(f.pixels);
}

std::vector<unsigned int> writeRaxis(const std::string& path, int side, std::uint32_t seed) {
    kt_fixtures::RaxisFrame f = kt_fixtures::raxisFrame(side, side);
    for (auto& v : f.pixels) v = static_cast<std::uint16_t>(nextRandom(seed) >> 16);
    kt_fixtures::writeRaxis(path, f);
    return widened(f.pixels);
}

std::vector<unsigned int> writeOxford(const std::string& path, int side, std::uint32_t seed) {
    kt_fixtures::OxfordFrame f = kt_fixtures::oxfordFrame(side, side);
    // Small steps, and now and then one that needs either overflow table.
    std::uint32_t value = 1000;
    for (auto& v : f.pixels) {
        const std::uint32_t r = nextRandom(seed);
        value = (r & 0xff) == 1 ? r >> 4 : (r & 0xff) == 2 ? value / 2 + 300 : value + (r >> 29);
        v = value;
    }
    f.compress();
    kt_fixtures::writeOxford(path, f);
    return {f.pixels.begin(), f.pixels.end()};
}

std::vector<unsigned int> writeBruker86(const std::string& path, int side, std::uint32_t seed, int pixelBytes) {
    kt_fixtures::BrukerFrame f = kt_fixtures::brukerFrame(86, side, side, pixelBytes);
    for (auto& v : f.stored) v = nextRandom(seed) >> (pixelBytes == 1 ? 24 : 16);
    std::vector<unsigned int> pixels(f.stored.begin(), f.stored.end());
    for (int i = 0; i < 5; ++i) {
        const std::size_t at = nextRandom(seed) % pixels.size();
        f.stored[at] = pixelBytes == 1 ? 255 : 65535;
        f.records.push_back({100000 + i, static_cast<long long>(at)});
        pixels[at] = 100000u + static_cast<unsigned int>(i);
    }
    kt_fixtures::writeBruker(path, f);
    return pixels;
}

struct Format {
    const char* name;
    const char* file;
    Writer write;
};

const Format formats[] = {
    {"SMV little-endian", "frame.img", [](const std::string& p, int s, std::uint32_t seed) { return writeSmv(p, s, seed, false); }},
    {"SMV big-endian", "frame.img", [](const std::string& p, int s, std::uint32_t seed) { return writeSmv(p, s, seed, true); }},
    {"MAR CCD", "frame.mccd", writeMarCcd},
    {"R-AXIS", "frame.osc", writeRaxis},
    {"Oxford", "frame.img", writeOxford},
    {"Bruker 86, 2-byte", "frame.sfrm", [](const std::string& p, int s, std::uint32_t seed) { return writeBruker86(p, s, seed, 2); }},
    {"Bruker 86, 1-byte", "frame.sfrm", [](const std::string& p, int s, std::uint32_t seed) { return writeBruker86(p, s, seed, 1); }},
};

std::vector<unsigned int> pixelsOf(KT::Kestrane& k) {
    const unsigned int* image = k.getImage();
    return image ? std::vector<unsigned int>(image, image + k.getImageCount()) : std::vector<unsigned int>();
}

}  // namespace

// Frames larger than one piece of the readers (so values cross piece
// boundaries), then one of the same size, a larger and a smaller one.
TEST(Reload, EachLoadGivesTheFilesPixelsAndKeepsABufferLargeEnough) {
    kt_test::TempDir dir;
    for (const Format& f : formats) {
        SCOPED_TRACE(f.name);
        const std::string path = dir.path(f.file);
        testing::internal::CaptureStdout();
        KT::Kestrane k;
        std::vector<unsigned int> expected = f.write(path, 400, 1);
        k.load(path.c_str());
        EXPECT_EQ(pixelsOf(k), expected);
        const unsigned int* first = k.getImage();

        expected = f.write(path, 400, 2);
        k.load(path.c_str());
        EXPECT_EQ(pixelsOf(k), expected);
        EXPECT_EQ(k.getImage(), first);

        expected = f.write(path, 523, 3);
        k.load(path.c_str());
        EXPECT_EQ(pixelsOf(k), expected);

        expected = f.write(path, 301, 4);
        k.load(path.c_str());
        EXPECT_EQ(k.getImageCount(), 301u * 301u);
        EXPECT_EQ(pixelsOf(k), expected);
        testing::internal::GetCapturedStdout();
    }
}

// A Bruker read that fails after a load has filled the frame leaves the
// frame without pixels (the header values set), as from a new frame.
TEST(Reload, FailedBrukerReadAfterALoadLeavesNoPixels) {
    kt_test::TempDir dir;
    const std::string path = dir.path("frame.sfrm");
    testing::internal::CaptureStdout();
    KT::Kestrane k;
    writeBruker86(path, 64, 1, 2);
    k.load(path.c_str());
    ASSERT_NE(KT::KestraneTestAccess::image(k), nullptr);

    kt_fixtures::BrukerFrame f = kt_fixtures::brukerFrame(100, 64, 64, 1);
    f.overflow2 = {1064, 300};
    f.stored[2] = 255;
    f.stored[9] = 255;
    std::vector<unsigned char> bytes = kt_fixtures::brukerBytes(f);
    bytes.resize(bytes.size() - 20);  // into the overflow table
    kt_test::writeFile(path, bytes);
    k.load(path.c_str());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(KT::KestraneTestAccess::image(k), nullptr);
    EXPECT_EQ(k.getImageCount(), 0u);
    EXPECT_EQ(k.getWidth(), 64);
}
