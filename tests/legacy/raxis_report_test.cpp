// The R-AXIS header report of the programs' build.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <iostream>
#include <sstream>

#include "legacy/raxis_report.h"
#include "tests/fixtures/raxis_writer.h"

namespace {

using kt_fixtures::RaxisFrame;

// The header as readRaxisHeaderRecord leaves it.
KT::RaxisHeader swapped(const RaxisFrame& frame) {
    KT::RaxisHeader h;
    std::memcpy(h.bytes, frame.header.data(), KT::RaxisHeader::size);
    KT::swapRaxisHeader(h);
    return h;
}

RaxisFrame reportFrame(const std::string& device) {
    RaxisFrame f = kt_fixtures::raxisFrame(0, 0);
    f.setText(0, std::string(10, '\0'));
    f.setText(0, device);
    f.setInt(768, 3000);
    f.setInt(772, 3000);
    f.setInt(788, 3000);
    f.setFloat(540, 1500.5f);
    f.setFloat(544, 1499.25f);
    f.setInt(448, 1);
    f.setFloat(520, 0.5f);
    f.setFloat(548, 5.5f);
    f.setFloat(552, 12.25f);
    f.setFloat(556, 20.0f);
    return f;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

std::vector<std::string> report(const KT::RaxisHeader& h) {
    std::ostringstream out;
    KT::printRaxisHeader(h, out);
    return linesOf(out.str());
}

const std::vector<std::string> commonLines = {
    "Header information: ",
    "   Wavelength: 1.5418",
    "   Exposure time: 60",
    "   Direct beam position: (1500.5,1499.25)",
    "   Pixel information",
    "      size: (0.1,0.1)",
    "      number: (3000,3000)",
    "   Line information",
    "      total: 3000",
    "      starting: 0",
    "   IP shape: cylindrical",
};

std::vector<std::string> expectedReport(std::vector<std::string> axes) {
    std::vector<std::string> lines = commonLines;
    lines.insert(lines.end(), axes.begin(), axes.end());
    lines.push_back("      2Theta: start = 20, end = 20, offset = 0");
    lines.push_back("      Distance: start = 100, end = 100, offset = 0");
    return lines;
}

TEST(RaxisReport, ConventionalSectionScansPhiUnlessTheDeviceIsACs) {
    EXPECT_EQ(report(swapped(reportFrame("R-AXIS IV"))),
              expectedReport({"   Instrument axes (using conventional section of header):",
                              "      Scan axis: Phi",
                              "      Omega: start = 5.5, end = 5.5, offset = 0",
                              "      Chi: start = 12.25, end = 12.25, offset = 0",
                              "      Phi: start = 10, end = 11, offset = 0.5"}));
    EXPECT_EQ(report(swapped(reportFrame("R-AXIS-CS"))),
              expectedReport({"   Instrument axes (using conventional section of header):",
                              "      Scan axis: Omega",
                              "      Omega: start = 10, end = 11, offset = 0.5",
                              "      Chi: start = 12.25, end = 12.25, offset = 0",
                              "      Phi: start = 5.5, end = 5.5, offset = 0"}));
}

TEST(RaxisReport, ExtendedSectionListsItsAxes) {
    RaxisFrame f = reportFrame("R-AXIS IV");
    f.setInt(448, 0);
    f.setInt(852, 1);
    f.setInt(856, 2);
    f.setText(984, std::string("omega  chi phi\0", 15));
    const float values[][3] = {{1, 2, 0.25f}, {30, 30, -1}, {7, 8, 9}};
    for (int i = 0; i < 3; ++i) {
        f.setFloat(920 + 4 * i, values[i][0]);
        f.setFloat(940 + 4 * i, values[i][1]);
        f.setFloat(960 + 4 * i, values[i][2]);
    }
    f.setInt(980, 1);
    std::vector<std::string> expected = expectedReport({"   Instrument axes (using extended section of header):",
                                                        "      Scan axis: chi",
                                                        "      omega: start = 1, end = 2, offset = 0.25",
                                                        "      chi: start = 30, end = 30, offset = -1"});
    expected[10] = "   IP shape: flat";
    EXPECT_EQ(report(swapped(f)), expected);

    // A count beyond five, more axes than names, and a scan index outside 0 to 4.
    f.setInt(856, 9);
    f.setInt(980, 7);
    f.setText(984, std::string("a b\0", 4));
    std::vector<std::string> lines = report(swapped(f));
    ASSERT_EQ(lines.size(), 17u);
    EXPECT_EQ(lines[12], "      Scan axis: ");
    EXPECT_EQ(lines[13], "      a: start = 1, end = 2, offset = 0.25");
    EXPECT_EQ(lines[14], "      b: start = 30, end = 30, offset = -1");
    EXPECT_EQ(lines[15], "      2Theta: start = 20, end = 20, offset = 0");
}

TEST(RaxisReport, WritesToStandardOutput) {
    KT::RaxisHeader h = swapped(reportFrame("R-AXIS IV"));
    std::ostringstream captured;
    std::streambuf* old = std::cout.rdbuf(captured.rdbuf());
    KT::printRaxisHeader(h);
    std::vector<unsigned short> pixels(3000 * 3000, 1);
    KT::printRaxisSamplePixels(h, pixels.data());
    std::cout.rdbuf(old);
    std::vector<std::string> lines = linesOf(captured.str());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 18), report(h));
    EXPECT_EQ(lines.size(), 18u + 5u);
}

TEST(RaxisReport, SamplePixels) {
    RaxisFrame f = reportFrame("R-AXIS IV");
    f.setFloat(800, 8);
    std::vector<unsigned short> pixels(3000 * 3000, 0);
    pixels[0] = 32769;
    pixels[3000 * 1499 + 1499] = 1234;
    pixels[3000 * 3000 - 1] = 40000;
    std::ostringstream out;
    KT::printRaxisSamplePixels(swapped(f), pixels.data(), pixels.size(), out);
    EXPECT_EQ(out.str(),
              "\nSample pixel information: \n"
              "   First pixel (0,0) in image = 8\n"
              "   Middle pixel (1500,1500) in image = 1234\n"
              "   Last pixel (3000,3000) in image = 57856\n");

    // A first line of 10 moves the reported rows; one record puts the middle
    // pixel before the buffer, and a buffer shorter than the header says
    // leaves the last pixel out.
    f.setInt(768, 4);
    f.setInt(788, 1);
    f.setInt(792, 10);
    const unsigned short small[] = {5, 6, 7};
    std::ostringstream out2;
    KT::printRaxisSamplePixels(swapped(f), small, 3, out2);
    EXPECT_EQ(out2.str(),
              "\nSample pixel information: \n"
              "   First pixel (0,10) in image = 5\n"
              "   Middle pixel (2,10) in image = unavailable\n"
              "   Last pixel (4,11) in image = unavailable\n");
}

TEST(RaxisReport, DecodesPixelsWithTheRatio) {
    struct Case {
        float ratio;
        unsigned short v;
        int expected;
    };
    const Case cases[] = {{8, 32767, 32767}, {8, 32768, 0},         {8, 32769, 8},
                          {2.5f, 32771, 7},  {8, 0, 0},             {8, 65535, 262136},
                          {-1, 32770, -2},   {1e10f, 65535, INT_MAX}, {-1e10f, 65535, INT_MIN},
                          {NAN, 32769, 0},   {NAN, 100, 100}};
    for (const Case& c : cases) {
        RaxisFrame f = kt_fixtures::raxisFrame(0, 0);
        f.setFloat(800, c.ratio);
        EXPECT_EQ(KT::decodeRaxisPixel(swapped(f), c.v), c.expected) << c.ratio << " " << c.v;
    }
}

TEST(RaxisReport, ByteSwapsUsageAndRecords) {
    EXPECT_EQ(KT::swapValue16(0x12345678), 0x7856);
    EXPECT_EQ(KT::swapValue16(0x00FF), 0xFF00);
    EXPECT_EQ(KT::swapValue32(0x12345678), 0x78563412);
    EXPECT_EQ(KT::swapValue32(static_cast<int>(0x800000FFu)), static_cast<int>(0xFF000080u));
    std::int32_t bits;
    float one = 1.0f;
    std::memcpy(&bits, &one, 4);
    EXPECT_EQ(KT::swapFloat(KT::swapValue32(bits)), 1.0f);
    EXPECT_EQ(KT::swapFloat(0x0000803F), 1.0f);

    EXPECT_EQ(KT::raxisUsage(), "Heronry.exe image_filename\n\nimage_filename : Filename of image to be read.\n");

    KT::RaxisAxisRecord blank;
    EXPECT_TRUE(blank.name.empty());
    std::ostringstream out;
    out << blank;
    EXPECT_EQ(out.str(), ": start = 0, end = 0, offset = 0");
    KT::RaxisAxisRecord r{1.0 / 3, 2.5, -0.125, "kappa"};
    std::ostringstream out2;
    out2 << r;
    EXPECT_EQ(out2.str(), "kappa: start = 0.333333, end = 2.5, offset = -0.125");
}

}  // namespace
