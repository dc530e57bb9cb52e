// JPEG output of pixel buffers and of frames, read back with libjpeg.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <vector>

#include "analysis/jpeg.h"
#include "analysis/scaling.h"
#include "jpeg_decode.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using Pixels = std::vector<unsigned int>;

// A frame holding the given pixels (a copy).
void fill(KT::Kestrane& frame, int width, int height, Pixels pixels) {
    frame.setWidth(width);
    frame.setHeight(height);
    frame.setImage(pixels.data());
}

// Largest difference between the decoded grey levels and the expected ones.
int worstError(const kt_test::DecodedJpeg& picture, const std::function<int(int, int)>& expected) {
    int worst = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            worst = std::max(worst, std::abs(picture.pixels[x + y * picture.width] - expected(x, y)));
    return worst;
}

TEST(Jpeg, EveryZoomGivesItsSizeAsGreyscaleBaseline) {
    kt_test::TempDir dir;
    KT::Kestrane frame;
    Pixels pixels(1000 * 800);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned int>(i % 977);
    fill(frame, 1000, 800, pixels);

    struct Case {
        int zoom;
        int width, height;
    };
    const Case cases[] = {{0, 1000, 800}, {1, 1000, 800}, {-1, 1000, 800}, {2, 2000, 1600}, {-3, 333, 266}, {-2, 500, 400}};
    for (const Case& c : cases) {
        const std::string name = dir.path("zoom" + std::to_string(c.zoom) + ".jpg");
        frame.jpeg(name, 85, c.zoom);
        kt_test::DecodedJpeg picture = kt_test::decodeJpeg(name);
        ASSERT_TRUE(picture.ok) << c.zoom;
        EXPECT_EQ(picture.width, c.width) << c.zoom;
        EXPECT_EQ(picture.height, c.height) << c.zoom;
        EXPECT_EQ(picture.components, 1) << c.zoom;
        EXPECT_TRUE(picture.greyscale) << c.zoom;
        EXPECT_FALSE(picture.progressive) << c.zoom;
    }
    // The short form: quality 85, native size.
    frame.jpeg(dir.path("default.jpg"));
    kt_test::DecodedJpeg picture = kt_test::decodeJpeg(dir.path("default.jpg"));
    EXPECT_EQ(picture.width, 1000);
    EXPECT_EQ(picture.height, 800);
    // The frame's own pixels are never changed.
    EXPECT_EQ(0, std::memcmp(frame.getImage(), pixels.data(), pixels.size() * sizeof(unsigned int)));
}

// The frame's enlarged JPEG, made row by row, is byte for byte the file
// writeJpegImage makes of the buffer enlargeImage gives, with either mapping.
TEST(Jpeg, EnlargedPictureIsTheEnlargedBufferWritten) {
    kt_test::TempDir dir;
    const int width = 37, height = 23;
    std::mt19937 random(23);
    struct Case {
        const char* what;
        Pixels pixels;
    };
    std::vector<Case> cases;
    Pixels spots(width * height);
    for (auto& v : spots) v = random() % 200;
    for (int i = 0; i < 12; ++i) spots[random() % spots.size()] = random();
    cases.push_back({"background, spots and values past 2^31", spots});
    // Every other pixel 2^23, the rest about 300, and one pixel of 2^31: the
    // power-of-two exponent reaches 22 on the bright half, and then climbs by
    // one for each copy of the brightest pixel, in every repeat of its row.
    // For a zoom of 2 the four copies give a shift of 1 (the mean keeps the
    // exponent at 25), which halves the dim pixels; fewer would give none.
    Pixels climbing(width * height);
    for (std::size_t i = 0; i < climbing.size(); ++i) climbing[i] = i % 2 ? 300 + random() % 100 : 1u << 23;
    climbing[11 * width + 18] = 1u << 31;
    cases.push_back({"exponent climbing over repeated rows", climbing});
    Pixels clipped(width * height);
    for (auto& v : clipped) v = 20000 + random() % 30000;
    cases.push_back({"values past the clip of the mean", clipped});
    cases.push_back({"all zero", Pixels(width * height, 0)});

    for (Case& c : cases)
        for (int zoom : {2, 3})
            for (bool optimise : {true, false}) {
                KT::Kestrane frame;
                fill(frame, width, height, c.pixels);
                const std::string ours = dir.path("frame.jpg"), theirs = dir.path("buffer.jpg");
                frame.jpeg(ours, 90, zoom, optimise);
                Pixels enlarged(static_cast<std::size_t>(width * zoom) * (height * zoom));
                KT::enlargeImage(c.pixels.data(), width, height, zoom, enlarged.data());
                KT::writeJpegImage(enlarged.data(), width * zoom, height * zoom, 90, optimise, theirs.c_str());
                const std::vector<unsigned char> a = kt_test::readFile(ours), b = kt_test::readFile(theirs);
                EXPECT_FALSE(a.empty());
                EXPECT_TRUE(a == b) << c.what << ", zoom " << zoom << ", optimise " << optimise;
            }
}

TEST(Jpeg, GreyLevelsAreTheInvertedMapping) {
    kt_test::TempDir dir;
    const std::string name = dir.path("grey.jpg");
    struct Case {
        const char* what;
        int width, height;
        std::function<unsigned int(int, int)> pixel;
        bool optimise;
        std::function<int(int, int)> grey;
    };
    const Case cases[] = {
        // A uniform frame maps to 63, handed over as 192.
        {"uniform", 24, 16, [](int, int) { return 1234u; }, true, [](int, int) { return 192; }},
        {"all zero", 24, 16, [](int, int) { return 0u; }, true, [](int, int) { return 255; }},
        // One bright 8 x 8 block in 32 x 32: four times the mean is 287.5, so
        // the block is black and the background 10 * 255 / 287.5 = 8 -> 247.
        {"bright block", 32, 32, [](int x, int y) { return x < 8 && y < 8 ? 1000u : 10u; }, true,
         [](int x, int y) { return x < 8 && y < 8 ? 0 : 247; }},
        // The power-of-two mapping of small values is the value itself.
        {"shift mapping", 16, 16, [](int x, int) { return x < 8 ? 100u : 400u; }, false,
         [](int x, int) { return x < 8 ? 155 : 0; }},
    };
    for (const Case& c : cases) {
        Pixels pixels(static_cast<std::size_t>(c.width) * c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) pixels[x + y * c.width] = c.pixel(x, y);
        KT::writeJpegImage(pixels.data(), c.width, c.height, 100, c.optimise, name.c_str());
        kt_test::DecodedJpeg picture = kt_test::decodeJpeg(name);
        ASSERT_TRUE(picture.ok) << c.what;
        ASSERT_EQ(picture.width, c.width) << c.what;
        EXPECT_LE(worstError(picture, c.grey), 2) << c.what;
    }
}

TEST(Jpeg, ChecksInTheirOrder) {
    kt_test::TempDir dir;
    const std::string name = dir.path("out.jpg");
    const char* file = name.c_str();
    unsigned int pixels[4] = {1, 2, 3, 4};
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* message;
    };
    const Case cases[] = {
        {"null name before null image", [&] { KT::writeJpegImage(nullptr, 0, 0, 0, true, nullptr); }, "NULL image filename"},
        {"null image before size", [&] { KT::writeJpegImage(nullptr, 0, 2, 0, true, file); }, "NULL image"},
        {"size before quality", [&] { KT::writeJpegImage(pixels, 2, 0, 4, true, file); }, "wrong size"},
        {"negative width", [&] { KT::writeJpegImage(pixels, -2, 2, 85, true, file); }, "wrong size"},
        {"quality 4", [&] { KT::writeJpegImage(pixels, 2, 2, 4, true, file); }, "wrong quality"},
        {"quality 101", [&] { KT::writeJpegImage(pixels, 2, 2, 101, false, file); }, "wrong quality"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kt_test::thrownMessage(c.call), c.message) << c.what;
        EXPECT_FALSE(fs::exists(name)) << c.what;
    }
    for (int quality : {5, 100}) {
        KT::writeJpegImage(pixels, 2, 2, quality, true, file);
        EXPECT_TRUE(kt_test::decodeJpeg(name).ok) << quality;
        fs::remove(name);
    }
}

TEST(Jpeg, FrameWithoutPixelsFailsInTheCalledFunction) {
    kt_test::TempDir dir;
    KT::Kestrane empty;
    empty.setWidth(3072);
    empty.setHeight(3072);
    EXPECT_EQ(kt_test::thrownMessage([&] { empty.jpeg(dir.path("a.jpg")); }), "NULL image");
    EXPECT_EQ(kt_test::thrownMessage([&] { empty.jpeg(dir.path("a.jpg"), 85, 2); }), "original image NULL");
    EXPECT_EQ(kt_test::thrownMessage([&] { empty.jpeg(dir.path("a.jpg"), 85, -2); }), "original image NULL");
    EXPECT_EQ(kt_test::thrownMessage([&] { empty.jpeg(dir.path("a.jpg"), 4); }), "NULL image");
    EXPECT_TRUE(fs::is_empty(dir.str()));
}

TEST(Jpeg, SizeBeyondThePixelBufferIsRefused) {
    kt_test::TempDir dir;
    KT::Kestrane frame;
    fill(frame, 40, 30, Pixels(40 * 30, 5));
    // Grown after the buffer was made: no pixel is read, no file is made,
    // at any zoom and before the quality is looked at.
    struct Case {
        int width, height, zoom, quality;
    };
    const Case cases[] = {{40, 31, 0, 85}, {41, 30, 2, 85}, {400, 300, -3, 85}, {40, 60, -2, 101}, {40, 60, 1, 4}};
    for (const Case& c : cases) {
        frame.setWidth(c.width);
        frame.setHeight(c.height);
        EXPECT_EQ(kt_test::thrownMessage([&] { frame.jpeg(dir.path("big.jpg"), c.quality, c.zoom); }), "wrong size")
            << c.width << "x" << c.height << " zoom " << c.zoom;
    }
    EXPECT_TRUE(fs::is_empty(dir.str()));
    // A smaller size within the buffer is still a picture of that size.
    frame.setWidth(20);
    frame.setHeight(30);
    frame.jpeg(dir.path("small.jpg"), 85, -2);
    kt_test::DecodedJpeg picture = kt_test::decodeJpeg(dir.path("small.jpg"));
    ASSERT_TRUE(picture.ok);
    EXPECT_EQ(picture.width, 10);
    EXPECT_EQ(picture.height, 15);
}

TEST(Jpeg, ZoomsBeyondAnyBufferFailCleanly) {
    kt_test::TempDir dir;
    KT::Kestrane frame;
    fill(frame, 1000, 800, Pixels(1000 * 800, 5));
    struct Case {
        int zoom;
        const char* message;
    };
    const Case cases[] = {
        // width * zoom * zoom * height would pass any buffer (and 64 bits).
        {100000, "not enough memory to allocate new image"},
        {INT_MAX, "not enough memory to allocate new image"},
        // A reduction larger than the frame leaves no picture.
        {-1001, "wrong size"},
        {INT_MIN, "wrong size"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kt_test::thrownMessage([&] { frame.jpeg(dir.path("z.jpg"), 85, c.zoom); }), c.message) << c.zoom;
    // The quality is checked by the writer, after the scaling.
    EXPECT_EQ(kt_test::thrownMessage([&] { frame.jpeg(dir.path("z.jpg"), 101, -2); }), "wrong quality");
    EXPECT_TRUE(fs::is_empty(dir.str()));
}

TEST(Jpeg, UnwritablePathsLeaveNothingBehind) {
    kt_test::TempDir dir;
    unsigned int pixels[4] = {1, 2, 3, 4};
    const std::string missing = dir.path("no-such-dir/out.jpg");
    EXPECT_EQ(kt_test::thrownMessage([&] { KT::writeJpegImage(pixels, 2, 2, 85, true, missing.c_str()); }),
              "error opening output file");
    EXPECT_TRUE(fs::is_empty(dir.str()));
}

TEST(Jpeg, LibjpegFailuresBecomeExceptionsAndRemoveTheFile) {
    kt_test::TempDir dir;
    // Wider than a JPEG can be: libjpeg refuses it as the compression starts.
    const std::string wide = dir.path("wide.jpg");
    Pixels row(70000, 3);
    const std::string message =
        kt_test::thrownMessage([&] { KT::writeJpegImage(row.data(), 70000, 1, 85, true, wide.c_str()); });
    EXPECT_EQ(message.rfind("error writing output file: ", 0), 0u) << message;
    EXPECT_GT(message.size(), std::string("error writing output file: ").size());
    EXPECT_FALSE(fs::exists(wide));

    // A device that takes no data: the failed write is reported, and the
    // device itself is of course not removed.
    struct stat device;
    if (stat("/dev/full", &device) == 0 && S_ISCHR(device.st_mode)) {
        unsigned int pixels[4] = {1, 2, 3, 4};
        EXPECT_EQ(kt_test::thrownMessage([&] { KT::writeJpegImage(pixels, 2, 2, 85, true, "/dev/full"); })
                      .rfind("error writing output file", 0),
                  0u);
        EXPECT_EQ(stat("/dev/full", &device), 0);
    }
}

}  // namespace
