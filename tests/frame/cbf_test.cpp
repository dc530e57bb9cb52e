// Pilatus mini-CBF and full CBF frames.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frame/Kestrane"
#include "frame/cbf.h"
#include "tests/frame_header.h"
#include "test_support.h"
#include "tests/fixtures/cbf_writer.h"

using KT::Kestrane;
using KT::KestraneTestAccess;
using kt_fixtures::FullCbfFrame;
using kt_fixtures::MiniCbfFrame;
using kt_test::TempDir;
using kt_test::thrownMessage;

namespace {

unsigned int clipped(std::int32_t v) { return v < 0 ? 0u : static_cast<unsigned int>(v); }

void expectPixels(Kestrane& k, const std::vector<std::int32_t>& stored) {
    ASSERT_EQ(static_cast<std::size_t>(k.getWidth()) * static_cast<std::size_t>(k.getHeight()), stored.size());
    const unsigned int* image = k.getImage();
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < stored.size(); ++i)
        if (image[i] != clipped(stored[i])) ++wrong;
    EXPECT_EQ(wrong, 0u);
}

std::string loadMessage(const std::string& path) {
    return thrownMessage([&] { Kestrane k(path.c_str()); });
}

}  // namespace

TEST(MiniCbf, HeaderValuesAndUnits) {
    TempDir dir;
    const std::string path = dir.path("frame.cbf");
    MiniCbfFrame f = kt_fixtures::pilatusFrame(7, 5);
    f.setLine("Detector_2theta", "# Detector_2theta 12.5000 deg.");
    kt_fixtures::writeMiniCbf(path, f);
    Kestrane k(path.c_str());
    EXPECT_STREQ(k.getFormat(), "MINI-CBF");
    EXPECT_STREQ(k.getManufacturer(), "DECTRIS");
    EXPECT_FLOAT_EQ(k.getPixelX(), 0.172f);  // 172e-6 m
    EXPECT_FLOAT_EQ(k.getPixelY(), 0.172f);
    EXPECT_FLOAT_EQ(k.getDistance(), 250.0f);  // 0.25000 m
    EXPECT_NEAR(k.getBeamX(), 211.818f, 1e-3);  // 1231.50 pixels of 0.172 mm
    EXPECT_NEAR(k.getBeamY(), 217.322f, 1e-3);
    EXPECT_HEADER(k, kt_test::FrameHeader().wavelength(0.9795f).exposureTime(0.995f).oscStart(10.0f)
                      .oscEnd(10.25f));
    EXPECT_STREQ(k.getOscAxis(), "phi");  // "X, CW"
    EXPECT_FLOAT_EQ(k.getTwoTheta(), 12.5f);
    EXPECT_STREQ(k.getDate(), "2009-03-26T10:37:47");  // cut to 19 characters
    // Rows run along the fastest-varying dimension.
    EXPECT_EQ(k.getWidth(), 7);
    EXPECT_EQ(k.getHeight(), 5);
}

TEST(MiniCbf, HeaderLineVariants) {
    struct Case {
        const char* keyword;
        const char* line;
        const char* oscAxis;
        const char* date;
        float beamX, oscEnd;
    } cases[] = {
        {"Oscillation_axis", "# Oscillation_axis X, CW", "phi", "2009-03-26T10:37:47", 211.818f, 10.25f},
        {"Oscillation_axis", "# Oscillation_axis Y, CW", "Y,", "2009-03-26T10:37:47", 211.818f, 10.25f},
        {"Oscillation_axis", "# Oscillation_axis X", "X", "2009-03-26T10:37:47", 211.818f, 10.25f},
        {"Beam_xy", "# Beam_xy (12.5, 3.0) mm", "phi", "2009-03-26T10:37:47", 12.5f, 10.25f},
        {"Beam_xy", "# Beam_xy (100, 3.0) PIXELS", "phi", "2009-03-26T10:37:47", 17.2f, 10.25f},
        {"Beam_xy", "# beam_XY (100, 3.0) pixels", "phi", "2009-03-26T10:37:47", 17.2f, 10.25f},
        {"2009-03-26T10:37:47.850", "# 2009/Mar/26 10:37:47.850", "phi", "2009/Mar/26 10:37:47.850", 211.818f, 10.25f},
        {"N_oscillations", "# N_oscillations 3", "phi", "2009-03-26T10:37:47", 211.818f, 10.75f},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        MiniCbfFrame f = kt_fixtures::pilatusFrame(3, 2);
        f.setLine(c.keyword, c.line);
        const std::string path = dir.path("variant.cbf");
        kt_fixtures::writeMiniCbf(path, f);
        Kestrane k;
        k.loadHeader(path.c_str());
        EXPECT_STREQ(k.getOscAxis(), c.oscAxis);
        EXPECT_STREQ(k.getDate(), c.date);
        EXPECT_NEAR(k.getBeamX(), c.beamX, 1e-3);
        EXPECT_FLOAT_EQ(k.getOscEnd(), c.oscEnd);
    }
}

TEST(MiniCbf, BeamUnitNeitherPixelsNorMm) {
    TempDir dir;
    for (const char* unit : {"furlongs", "pixelsandmore", ""}) {
        SCOPED_TRACE(unit);
        MiniCbfFrame f = kt_fixtures::pilatusFrame(3, 2);
        f.setLine("Beam_xy", std::string("# Beam_xy (1.0, 2.0) ") + unit);
        const std::string path = dir.path("unit.cbf");
        kt_fixtures::writeMiniCbf(path, f);
        EXPECT_EQ(loadMessage(path), "MiniCBF Beam centre unit is neither pixel nor mm");
    }
}

TEST(MiniCbf, PixelsWithEitherLineEnd) {
    // Detector files end their MIME lines with CR LF and put the binary start
    // marker before the data; plain line feeds and no marker are read as well.
    struct Case {
        const char* lineEnd;
        bool marker;
    } cases[] = {{"\r\n", true}, {"\n", false}, {"\n", true}, {"\r\n", false}};
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lineEnd == std::string("\n") ? "LF" : "CRLF") + (c.marker ? " marker" : ""));
        MiniCbfFrame f = kt_fixtures::pilatusFrame(9, 4);
        f.lineEnd = c.lineEnd;
        f.marker = c.marker;
        const std::string path = dir.path("pixels.cbf");
        kt_fixtures::writeMiniCbf(path, f);
        Kestrane k(path.c_str());
        EXPECT_EQ(k.getWidth(), 9);
        EXPECT_EQ(k.getHeight(), 4);
        expectPixels(k, f.pixels);  // negative counts become 0
        EXPECT_EQ(k.getPixelAt(1, 0), 1048575);
    }
}

TEST(MiniCbf, PilatusSixMegapixelFrame) {
    TempDir dir;
    const std::string path = dir.path("6m.cbf");
    MiniCbfFrame f = kt_fixtures::pilatusFrame(2463, 2527);
    f.padding = 4095;
    kt_fixtures::writeMiniCbf(path, f);
    Kestrane k(path.c_str());
    // A row of the frame is a row of the detector: 2463 pixels along the
    // fastest dimension, 2527 rows, so pixel (x, y) is stored value x + 2463 y.
    EXPECT_EQ(k.getWidth(), 2463);
    EXPECT_EQ(k.getHeight(), 2527);
    expectPixels(k, f.pixels);
    const int points[][2] = {{2462, 0}, {0, 1}, {1000, 2000}, {2462, 2526}};
    for (const auto& xy : points)
        EXPECT_EQ(static_cast<unsigned int>(k.getPixelAt(xy[0], xy[1])),
                  clipped(f.pixels[static_cast<std::size_t>(xy[0]) + 2463u * static_cast<std::size_t>(xy[1])]));
}

TEST(MiniCbf, LongStreamKeepsItsRunningValue) {
    // Masked pixels and long jumps all along a stream of a few hundred
    // thousand values: every value is the running sum of its steps, so any
    // slip in the middle of the stream shows in all pixels after it.
    TempDir dir;
    const std::string path = dir.path("long.cbf");
    MiniCbfFrame f = kt_fixtures::pilatusFrame(1024, 300, 7);
    for (std::size_t i = 1000; i < f.pixels.size(); i += 4099) {
        f.pixels[i - 1] = -1;
        f.pixels[i] = -2;
        f.pixels[i + 1] = 2000000000;
        f.pixels[i + 2] = 3;
    }
    for (std::size_t i = 131068; i < 131076; ++i) f.pixels[i] = i % 2 ? -1 : 40000;
    kt_fixtures::writeMiniCbf(path, f);
    Kestrane k(path.c_str());
    expectPixels(k, f.pixels);
}

TEST(MiniCbf, HeaderOnlyLoadReadsNoPixels) {
    TempDir dir;
    const std::string path = dir.path("header.cbf");
    kt_fixtures::writeMiniCbf(path, kt_fixtures::pilatusFrame(7, 5));
    Kestrane k;
    k.loadHeader(path.c_str());
    EXPECT_EQ(k.getWidth(), 7);
    EXPECT_EQ(k.getHeight(), 5);
    EXPECT_EQ(thrownMessage([&] { k.getImage(); }), "image is NULL");
}

TEST(MiniCbf, HeaderLinesAcrossTheFirstReadOfTheFile) {
    // A long comment line moves the last header items and the dimension
    // lines across the first 64 KiB of the file, byte by byte: a line read
    // only in part must not give its number cut short.
    TempDir dir;
    const std::string path = dir.path("long-header.cbf");
    MiniCbfFrame f = kt_fixtures::pilatusFrame(3, 1234, 5);
    f.setLine("N_oscillations", "# N_oscillations 12");
    const std::string base = "# Detector: PILATUS 6M, S/N 60-0100";
    std::vector<unsigned char> bytes = kt_fixtures::miniCbfBytes(f);
    const std::string text(bytes.begin(), bytes.end());
    const std::size_t first = text.find("# N_oscillations 1"), last = text.find("Second-Dimension: 1234");
    ASSERT_NE(last, std::string::npos);
    // The first 64 KiB end `cut` bytes into the file as it was.
    for (std::size_t cut = first + 17; cut <= last + 22; ++cut) {
        if (cut > first + 20 && cut < last + 17) cut = last + 17;
        SCOPED_TRACE(cut);
        f.setLine("Detector:", base + std::string(65536 - cut, 'x'));
        kt_fixtures::writeMiniCbf(path, f);
        for (bool pixels : {false, true}) {
            Kestrane k;
            pixels ? k.load(path.c_str()) : k.loadHeader(path.c_str());
            EXPECT_EQ(k.getHeight(), 1234);
            EXPECT_FLOAT_EQ(k.getOscEnd(), 13.0f);  // 12 oscillations of 0.25 from 10
        }
    }
}

TEST(MiniCbf, IncompleteHeaderFailsKeepingWhatItRead) {
    TempDir dir;
    const std::string path = dir.path("short.cbf");
    MiniCbfFrame f = kt_fixtures::pilatusFrame(3, 2);
    f.eraseLine("Wavelength");
    kt_fixtures::writeMiniCbf(path, f);
    for (bool pixels : {false, true}) {
        Kestrane k;
        std::string message = thrownMessage([&] { pixels ? k.load(path.c_str()) : k.loadHeader(path.c_str()); });
        EXPECT_EQ(message, "MiniCBF header incomplete");
        EXPECT_FLOAT_EQ(k.getPixelX(), 0.172f);
        EXPECT_FLOAT_EQ(k.getDistance(), 250.0f);
        EXPECT_EQ(k.getWidth(), 0);
    }
}

TEST(MiniCbf, MissingDimensionLines) {
    TempDir dir;
    for (const char* field : {"X-Binary-Size-Fastest-Dimension", "X-Binary-Size-Second-Dimension"}) {
        SCOPED_TRACE(field);
        MiniCbfFrame f = kt_fixtures::pilatusFrame(3, 2);
        f.mimeOverrides[field] = std::nullopt;
        const std::string path = dir.path("nodims.cbf");
        kt_fixtures::writeMiniCbf(path, f);
        Kestrane k;
        EXPECT_EQ(thrownMessage([&] { k.loadHeader(path.c_str()); }), "MiniCBF image dimensions not found in header");
        EXPECT_EQ(loadMessage(path), "MiniCBF image dimensions not found in header");
    }
}

TEST(MiniCbf, HostileBinaryHeaders) {
    struct Case {
        const char* field;
        std::optional<std::string> value;
        const char* message;
    } cases[] = {
        // A frame the file could never fill fails before its buffer is allocated.
        {"X-Binary-Size-Fastest-Dimension", "40000", "MiniCBF binary section too small for the image size"},
        {"X-Binary-Size-Fastest-Dimension", "2000000000", "bad size"},
        {"X-Binary-Size-Fastest-Dimension", "-3", "bad size"},
        {"X-Binary-Size", "99999999999", "MiniCBF X-Binary-Size exceeds the file"},
        {"X-Binary-Size", "-1", "MiniCBF X-Binary-Size exceeds the file"},
        {"X-Binary-Size", "3", "MiniCBF binary section too small for the image size"},
        {"X-Binary-Number-of-Elements", "7", "MiniCBF element count does not match the image size"},
        {"X-Binary-Number-of-Elements", "99999999", "MiniCBF element count does not match the image size"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.value.value_or("dropped"));
        MiniCbfFrame f = kt_fixtures::pilatusFrame(6, 5);
        f.mimeOverrides[c.field] = c.value;
        const std::string path = dir.path("hostile.cbf");
        kt_fixtures::writeMiniCbf(path, f);
        EXPECT_EQ(loadMessage(path), c.message);
    }
}

TEST(MiniCbf, StreamLongerThanTheFrame) {
    // The section holds 30 values but the header names a 3 x 2 frame, and
    // without X-Binary-Size the rest of the file (padding and the closing
    // lines) follows the data: only the frame's own 6 pixels are decoded.
    TempDir dir;
    const std::string path = dir.path("longer.cbf");
    MiniCbfFrame f = kt_fixtures::pilatusFrame(6, 5);
    f.mimeOverrides["X-Binary-Size-Fastest-Dimension"] = "3";
    f.mimeOverrides["X-Binary-Size-Second-Dimension"] = "2";
    f.mimeOverrides["X-Binary-Number-of-Elements"] = std::nullopt;
    for (bool sized : {true, false}) {
        SCOPED_TRACE(sized ? "X-Binary-Size" : "no X-Binary-Size");
        if (!sized) f.mimeOverrides["X-Binary-Size"] = std::nullopt;
        kt_fixtures::writeMiniCbf(path, f);
        Kestrane k(path.c_str());
        expectPixels(k, std::vector<std::int32_t>(f.pixels.begin(), f.pixels.begin() + 6));
    }
}

TEST(MiniCbf, ByteOffsetStreamLength) {
    // 5, then 1000 - 5 after the escape 0x80, then a 32-bit step after
    // 0x80 0x00 0x80, then a 64-bit step after 0x80 0x00 0x80 00 00 00 80.
    const std::vector<unsigned char> stream = {0x05, 0x80, 0xe3, 0x03, 0x80, 0x00, 0x80, 0x10, 0x27, 0x01, 0x00,
                                               0x80, 0x00, 0x80, 0x00, 0x00, 0x00, 0x80, 1, 0, 0, 0, 0, 0, 0, 0, 0x7f};
    struct Case {
        std::uint64_t count;
        std::size_t size;
        std::optional<std::uint64_t> length;
    } cases[] = {
        {0, 0, 0},  {1, 1, 1},  {2, 4, 4},  {2, 3, std::nullopt}, {3, 11, 11}, {3, 10, std::nullopt},
        {4, 26, 26}, {4, 25, std::nullopt}, {5, 27, 27}, {6, 27, std::nullopt}, {1, 27, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " values in " + std::to_string(c.size) + " bytes");
        EXPECT_EQ(KT::byteOffsetLength(stream.data(), c.size, c.count), c.length);
    }
}

TEST(MiniCbf, ContentDigestIsNotChecked) {
    // The mini-CBF reader has never checked a Content-MD5 line: a wrong one
    // loads the pixels all the same (the full CBF reader checks it).
    TempDir dir;
    const std::string path = dir.path("digest.cbf");
    MiniCbfFrame f = kt_fixtures::pilatusFrame(7, 5);
    f.mimeOverrides["Content-Transfer-Encoding"] = "BINARY" + f.lineEnd + "Content-MD5: bm90IHRoZSBkaWdlc3Q/Pz8/Pw==";
    kt_fixtures::writeMiniCbf(path, f);
    Kestrane k(path.c_str());
    expectPixels(k, f.pixels);
}

TEST(MiniCbf, BrokenBinarySection) {
    TempDir dir;
    const std::string path = dir.path("broken.cbf");
    std::vector<unsigned char> bytes = kt_fixtures::miniCbfBytes(kt_fixtures::pilatusFrame(6, 5));

    // A stream of long-jump escapes that ends inside the section before the
    // 30 pixels its header promises: the decompression reports it and no
    // frame of stale memory is returned.
    std::vector<unsigned char> escapes = bytes;
    KT::MimeBinaryHeader mime = KT::parseMimeBinaryHeader(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    ASSERT_TRUE(mime.found);
    for (std::int64_t i = 0; i < mime.binarySize.value_or(0); ++i) escapes[mime.dataOffset + i] = 0x80;
    kt_test::writeFile(path, escapes);
    EXPECT_EQ(loadMessage(path), "MiniCBF byte-offset decompression failed");

    // No binary section at all.
    std::string noSection(bytes.begin(), bytes.end());
    for (std::size_t at; (at = noSection.find("--CIF-BINARY-FORMAT-SECTION--")) != std::string::npos;)
        noSection.replace(at, 29, std::string(29, '-'));
    kt_test::writeFile(path, noSection);
    EXPECT_EQ(loadMessage(path), "MiniCBF binary section not found");
}

TEST(MiniCbf, ParsersOnOddBytes) {
    // Lines without a line feed, NUL bytes, an overlong line: the parsers
    // stay inside the bytes and report what they found.
    std::string longLine = "# Wavelength " + std::string(20000, '9');
    const std::string texts[] = {
        "",
        "#",
        "# ",
        "# 2",
        std::string("# Pixel_size\0 172e-6 m", 22),
        longLine,
        "--CIF-BINARY-FORMAT-SECTION--",
        "--CIF-BINARY-FORMAT-SECTION--\n\n\x0c\x1a",
        "--CIF-BINARY-FORMAT-SECTION--\r\nX-Binary-Size: 12\r\n\r\n\x0c\x1a\x04\xd5",
    };
    for (const std::string& t : texts) {
        KT::MiniCbfHeader h = KT::parseMiniCbfHeader(t.data(), t.size());
        EXPECT_FALSE(h.complete());
        KT::MimeBinaryHeader m = KT::parseMimeBinaryHeader(t.data(), t.size());
        EXPECT_LE(m.dataOffset, t.size());
    }
    const std::string& last = texts[8];
    KT::MimeBinaryHeader m = KT::parseMimeBinaryHeader(last.data(), last.size());
    EXPECT_TRUE(m.found);
    EXPECT_EQ(m.dataOffset, last.size());  // after the marker
    EXPECT_EQ(m.binarySize.value_or(0), 12);
}

namespace {

Kestrane* loadFull(const TempDir& dir, const FullCbfFrame& f) {
    const std::string path = dir.path("full.cbf");
    kt_fixtures::writeFullCbf(path, f);
    return new Kestrane(path.c_str());
}

}  // namespace

TEST(FullCbf, HeaderAndPixels) {
    TempDir dir;
    FullCbfFrame f = kt_fixtures::fullCbfFrame(7, 5);
    std::unique_ptr<Kestrane> k(loadFull(dir, f));
    EXPECT_STREQ(k->getFormat(), "CBF");
    EXPECT_STREQ(k->getManufacturer(), "DECTRIS");
    EXPECT_EQ(k->getWidth(), 7);  // rows run along the fastest dimension
    EXPECT_EQ(k->getHeight(), 5);
    EXPECT_FLOAT_EQ(k->getWavelength(), 0.9795f);
    EXPECT_FLOAT_EQ(k->getPixelX(), 0.172f);
    EXPECT_FLOAT_EQ(k->getPixelY(), 0.172f);
    EXPECT_NEAR(k->getDistance(), 250.0f, 1e-3);
    // The beam centre from the first pixel's centre, fast axis first.
    EXPECT_NEAR(k->getBeamX(), 20.0f - 0.086f, 1e-3);
    EXPECT_NEAR(k->getBeamY(), 30.0f - 0.086f, 1e-3);
    EXPECT_FLOAT_EQ(k->getOscStart(), 10.0f);
    EXPECT_FLOAT_EQ(k->getOscEnd(), 10.5f);
    EXPECT_STREQ(k->getOscAxis(), "phi");
    EXPECT_STREQ(k->getDate(), "26/3/2009 10:37:47.850000");
    EXPECT_FLOAT_EQ(k->getExposureTime(), 0.995f);
    EXPECT_FLOAT_EQ(k->getTwoTheta(), 0.0f);
    expectPixels(*k, f.pixels);
}

TEST(FullCbf, PixelSizeAlongEachAxis) {
    // Rows run along the fastest dimension, and so does pixelX.
    TempDir dir;
    FullCbfFrame f = kt_fixtures::fullCbfFrame(7, 5);
    f.pixelSizeSlow = 0.2;
    std::unique_ptr<Kestrane> k(loadFull(dir, f));
    EXPECT_EQ(k->getWidth(), 7);
    EXPECT_FLOAT_EQ(k->getPixelX(), 0.172f);
    EXPECT_FLOAT_EQ(k->getPixelY(), 0.2f);
}

TEST(FullCbf, CompressionsAndSquareFramesClipNegativeCounts) {
    using C = FullCbfFrame::Compression;
    TempDir dir;
    for (C compression : {C::byteOffset, C::packed, C::canonical, C::none}) {
        for (std::size_t slow : {6u, 4u}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(compression)) + " 6 x " + std::to_string(slow));
            FullCbfFrame f = kt_fixtures::fullCbfFrame(6, slow);
            f.compression = compression;
            std::unique_ptr<Kestrane> k(loadFull(dir, f));
            expectPixels(*k, f.pixels);
        }
    }
}

TEST(FullCbf, BinarySectionLargerThanTheListedSize) {
    // The header lists 3 x 3 (or 5 x 3) pixels, the binary section holds 36:
    // CBFlib's byte-offset decoder writes all of them, so it gets room for
    // them; the frame is refused or holds the listed pixels.
    using C = FullCbfFrame::Compression;
    TempDir dir;
    for (C compression : {C::byteOffset, C::packed, C::canonical, C::none}) {
        for (std::size_t slow : {3u, 5u}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(compression)) + " 3 x " + std::to_string(slow));
            FullCbfFrame f = kt_fixtures::fullCbfFrame(6, 6);
            f.compression = compression;
            f.listedFastest = 3;
            f.listedSlow = slow;
            const std::string path = dir.path("larger.cbf");
            kt_fixtures::writeFullCbf(path, f);
            Kestrane k;
            std::string message = thrownMessage([&] { k.load(path.c_str()); });
            if (message == "no exception") {
                EXPECT_EQ(k.getWidth() * k.getHeight(), static_cast<int>(3 * slow));
            } else {
                EXPECT_EQ(message, "CBF image could not be read");
            }
        }
    }
}

TEST(FullCbf, Manufacturer) {
    struct Case {
        const char* type;
        const char* manufacturer;
    } cases[] = {
        {"ADSC QUANTUM 315", "ADSC"}, {"QUANTUM", "ADSC"},       {"MAR 345", "MAR"},
        {"MAR Pilatus", "DECTRIS"},   {"RIGAKU SATURN", "RIGAKU"}, {"R-AXIS IV", "RIGAKU"},
        {"unnamed", ""},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        FullCbfFrame f = kt_fixtures::fullCbfFrame(3, 3);
        f.detectorType = c.type;
        const std::string path = dir.path("maker.cbf");
        kt_fixtures::writeFullCbf(path, f);
        Kestrane k;
        k.loadHeader(path.c_str());
        EXPECT_STREQ(k.getManufacturer(), c.manufacturer);
    }
}

TEST(FullCbf, OscillationAxis) {
    struct Case {
        double phi, omega, kappa;
        const char* axis;
        float start, end;
    } cases[] = {
        {0.5, 0.2, 0.0, "phi", 10.0f, 10.5f},
        {0.0, 0.2, 0.0, "omega", 0.0f, 0.2f},
        {0.0, 0.0, 0.3, "kappa", 0.0f, 0.3f},
        {0.0, 0.0, 0.0, "unknown", 0.0f, 0.0f},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.axis);
        FullCbfFrame f = kt_fixtures::fullCbfFrame(3, 3);
        f.phiIncrement = c.phi;
        f.omegaIncrement = c.omega;
        f.kappaIncrement = c.kappa;
        const std::string path = dir.path("axis.cbf");
        kt_fixtures::writeFullCbf(path, f);
        Kestrane k;
        k.loadHeader(path.c_str());
        EXPECT_STREQ(k.getOscAxis(), c.axis);
        EXPECT_NEAR(k.getOscStart(), c.start, 1e-5);
        EXPECT_NEAR(k.getOscEnd(), c.end, 1e-5);
    }
}

TEST(FullCbf, OneDimensionalSizeIsTakenAsSquare) {
    TempDir dir;
    const std::string path = dir.path("line.cbf");
    kt_fixtures::writeFullCbf(path, kt_fixtures::fullCbfFrame(1, 36));
    Kestrane k;
    k.loadHeader(path.c_str());
    EXPECT_EQ(k.getWidth(), 6);
    EXPECT_EQ(k.getHeight(), 6);
}

TEST(FullCbf, UnreadableOrSizelessFile) {
    TempDir dir;
    const std::string path = dir.path("junk.cbf");
    // CBFlib rejects the text: nothing was read.
    kt_test::writeFile(path, std::string("###CBF: junk\nloop_\nloop_\n"));
    EXPECT_EQ(loadMessage(path), "error reading CBF file: " + path);
    Kestrane k;
    EXPECT_EQ(thrownMessage([&] { k.loadHeader(path.c_str()); }), "error reading CBF file: " + path);
    // A CIF without an image: no frame of undefined size, header load or not.
    kt_test::writeFile(path, std::string("###CBF: header only\ndata_x\n_diffrn_detector.type 'MAR 345'\n"));
    EXPECT_EQ(loadMessage(path), "CBF image size not found in header");
    EXPECT_EQ(thrownMessage([&] { k.loadHeader(path.c_str()); }), "CBF image size not found in header");
    EXPECT_STREQ(k.getManufacturer(), "MAR");
    // Detector elements that name none of the detectors (CBFlib's element
    // lookup would divide by zero on them) leave the file without a size.
    for (const char* element : {"D2", "?"}) {
        kt_test::writeFile(path, std::string("###CBF: elements\ndata_x\n_diffrn.id DS1\nloop_\n_diffrn_detector.diffrn_id\n"
                                             "_diffrn_detector.id\n DS1 D1\n DS1 D2\n_diffrn_detector_element.id E1\n"
                                             "_diffrn_detector_element.detector_id ") +
                                     element + "\n");
        EXPECT_EQ(loadMessage(path), "CBF image size not found in header");
    }
}

// Every cut of a valid file ends in an exception or in a whole frame.
TEST(Cbf, CutFiles) {
    TempDir dir;
    const std::string path = dir.path("cut.cbf");
    MiniCbfFrame mini = kt_fixtures::pilatusFrame(6, 5);
    mini.padding = 8;
    std::vector<std::vector<unsigned char>> files = {kt_fixtures::miniCbfBytes(mini)};
    mini.lineEnd = "\n";
    mini.marker = false;
    files.push_back(kt_fixtures::miniCbfBytes(mini));
    kt_fixtures::writeFullCbf(path, kt_fixtures::fullCbfFrame(6, 5));
    files.push_back(kt_test::readFile(path));

    for (const auto& bytes : files) {
        for (std::size_t length = 0; length <= bytes.size(); ++length) {
            std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
            KT::parseMiniCbfHeader(reinterpret_cast<const char*>(cut.data()), cut.size());
            KT::parseMimeBinaryHeader(reinterpret_cast<const char*>(cut.data()), cut.size());
            kt_test::writeFile(path, cut);
            for (bool pixels : {false, true}) {
                Kestrane k;
                try {
                    pixels ? k.load(path.c_str()) : k.loadHeader(path.c_str());
                } catch (KT::KestraneException&) {
                    continue;
                }
                EXPECT_GT(k.getWidth(), 0) << "cut at " << length;
                EXPECT_GT(k.getHeight(), 0) << "cut at " << length;
                if (pixels) {
                    EXPECT_NE(KestraneTestAccess::image(k), nullptr) << "cut at " << length;
                }
            }
        }
    }
}

TEST(FullCbf, NulBytesInTheTextAreRefusedBeforeCbflibReadsThem) {
    // CBFlib's lexer reads past a text value holding NUL bytes; binary
    // sections may hold any byte.
    TempDir dir;
    const std::string path = dir.path("nul.cbf");
    kt_fixtures::writeFullCbf(path, kt_fixtures::fullCbfFrame(7, 5));
    std::vector<unsigned char> bytes = kt_test::readFile(path);
    const std::string text(bytes.begin(), bytes.end());
    const std::size_t data = text.find("data_");
    ASSERT_NE(data, std::string::npos);
    std::vector<unsigned char> nul = bytes;
    nul[data + 2] = '\0';
    kt_test::writeFile(path, nul);
    EXPECT_EQ(loadMessage(path), "error reading CBF file: " + path);
    kt_test::writeFile(path, std::string("###\n;\x04\xd5", 7) + std::string(26, '\0') + "\n;");
    EXPECT_EQ(loadMessage(path), "error reading CBF file: " + path);
    // The untouched file, whose binary section holds zero bytes, still loads.
    kt_test::writeFile(path, bytes);
    EXPECT_EQ(loadMessage(path), "no exception");
}

TEST(FullCbf, TextIsScreenedOnBothSidesOfTheBinaryData) {
    // The screens read the CIF text only: like CBFlib they skip the data by
    // the size their MIME header gives, and from there up to the closing
    // boundary.
    TempDir dir;
    const std::string path = dir.path("text.cbf");
    kt_fixtures::writeFullCbf(path, kt_fixtures::fullCbfFrame(40, 30));
    const std::vector<unsigned char> original = kt_test::readFile(path);
    const std::string text(original.begin(), original.end());
    const std::size_t marker = text.find("\x0c\x1a\x04\xd5");
    const std::size_t sizeLine = text.find("X-Binary-Size: ");
    const std::size_t closing = text.find("--CIF-BINARY-FORMAT-SECTION----");
    ASSERT_NE(marker, std::string::npos);
    ASSERT_NE(sizeLine, std::string::npos);
    ASSERT_NE(closing, std::string::npos);
    const std::string after = text.substr(closing);
    const std::string nulAfter = text.substr(0, closing) + after.substr(0, after.size() - 2) + std::string(1, '\0') + "\n";
    const std::string longAfter = text + "_" + std::string(300, 'n') + ".b 1\n";
    // The size line two bytes too large: the boundary is not where the size says.
    std::string wrongSize = text;
    const std::size_t digits = wrongSize.find_first_of("0123456789", sizeLine);
    const std::size_t size = std::stoul(wrongSize.substr(digits));
    wrongSize.replace(digits, std::to_string(size).size(), std::to_string(size + 2));
    const std::string wrongSizeNulAfter = wrongSize.substr(0, wrongSize.size() - 2) + std::string(1, '\0') + "\n";
    // Data that hold what looks like a closing boundary and text with a NUL.
    std::string boundaryInData = text;
    const std::string fake = "\n--CIF-BINARY-FORMAT-SECTION----\n;\n_x.y 1\n" + std::string(2, '\0');
    boundaryInData.replace(marker + 4 + 10, fake.size(), fake);

    const struct {
        const char* what;
        const std::string& bytes;
        bool refused;
    } cases[] = {
        {"a NUL after the binary section", nulAfter, true},
        {"a long name after the binary section", longAfter, true},
        {"a wrong size and a NUL after the section", wrongSizeNulAfter, true},
        {"a closing boundary inside the data", boundaryInData, false},
    };
    for (const auto& c : cases) {
        kt_test::writeFile(path, c.bytes);
        Kestrane k;
        EXPECT_EQ(thrownMessage([&] { k.loadHeader(path.c_str()); }),
                  c.refused ? "error reading CBF file: " + path : "no exception")
            << c.what;
    }
}

// CBFlib formats category, data block and save frame names into a fixed
// message buffer while validating (and aborts the process when one does not
// fit): names that long are refused before CBFlib sees the file.
TEST(FullCbf, NamesTooLongForCbflibAreRefused) {
    TempDir dir;
    const std::string path = dir.path("names.cbf");
    const std::string head = "###CBF: VERSION 1.5\n";
    const std::string refused[] = {
        head + "data_x\n_" + std::string(1000, 'a') + ".b 1\n",     // the category, before the "."
        head + "data_x\n_" + std::string(201, 'a') + "\n",           // a name without a "."
        head + "data_x\nloop_\n_" + std::string(300, 'a') + ".b\n1\n",
        head + "data_" + std::string(1000, 'x') + "\n",               // a data block without content
        head + "DATA_" + std::string(1000, 'x') + "\n_a.b 1\n",
        head + "data_x\nsave_" + std::string(1000, 's') + "\nsave_\n",
    };
    for (const std::string& text : refused) {
        kt_test::writeFile(path, text);
        EXPECT_EQ(loadMessage(path), "error reading CBF file: " + path) << text.substr(0, 40);
        Kestrane k;
        EXPECT_EQ(thrownMessage([&] { k.loadHeader(path.c_str()); }), "error reading CBF file: " + path);
    }

    // A category name of 200 characters still reaches CBFlib (which warns of
    // it on standard error); 201 do not.
    for (std::size_t length : {200, 201}) {
        kt_test::writeFile(path, head + "data_x\n_" + std::string(length - 1, 'c') + ".b 1\n");
        testing::internal::CaptureStderr();
        loadMessage(path);
        const bool reached = testing::internal::GetCapturedStderr().find("CBFlib") != std::string::npos;
        EXPECT_EQ(reached, length == 200) << length;
    }

    // A frame with a long item name and a long word in a comment still loads.
    kt_fixtures::writeFullCbf(path, kt_fixtures::fullCbfFrame(7, 5));
    std::vector<unsigned char> bytes = kt_test::readFile(path);
    std::string text(bytes.begin(), bytes.end());
    const std::size_t data = text.find("data_");
    ASSERT_NE(data, std::string::npos);
    const std::size_t line = text.find('\n', data) + 1;
    text.insert(line, "_c." + std::string(600, 'd') + " 2\n# " + std::string(1000, 'w') + "\n");
    kt_test::writeFile(path, text);
    EXPECT_EQ(loadMessage(path), "no exception");
}
