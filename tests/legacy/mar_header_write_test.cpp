// The mar345 and older mar header writers, read back by the library's own
// header readers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/mar_header.h"
#include "legacy/mar_header_write.h"
#include "tests/test_support.h"

namespace {

// Runs the writer on a fresh file and answers its result and bytes.
template <class Write>
std::vector<unsigned char> written(const kt_test::TempDir& dir, Write&& write, int* result) {
    std::string path = dir.path("header");
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    *result = write(fd);
    close(fd);
    return kt_test::readFile(path);
}

std::string lineAt(const std::vector<unsigned char>& bytes, std::size_t offset) {
    return std::string(bytes.begin() + static_cast<long>(offset), bytes.begin() + static_cast<long>(offset + 64));
}

std::int32_t wordAt(const std::vector<unsigned char>& bytes, int index) {
    std::int32_t w;
    std::memcpy(&w, bytes.data() + 4 * index, 4);
    return w;
}

KT::Mar345Header filledHeader() {
    KT::Mar345Header h = KT::mar345HeaderDefaults();
    std::strcpy(h.program, "marscan");
    std::strcpy(h.version, "3.2");
    h.scanner = 21;
    h.size = 3450;
    h.format = 1;
    h.mode = 0;
    h.high = 17;
    h.pixels = 3450 * 3450;
    h.adcA = 10;
    h.adcB = 11;
    h.addA = 12;
    h.addB = 13;
    for (int i = 0; i < 8; ++i) h.gap[i] = 100 + i;
    h.pixelLength = 100.0f;
    h.pixelHeight = 110.0f;
    h.multiplier = 1.5f;
    h.xCenter = 1725.5f;
    h.yCenter = 1700.25f;
    h.rOffset = 3.0f;
    h.tOffset = -4.0f;
    h.gain = 1.75f;
    h.time = 60.25f;
    h.doseBegin = 1.5f;
    h.doseEnd = 2.5f;
    h.doseMin = 0.25f;
    h.doseMax = 9.75f;
    h.doseAverage = 4.5f;
    h.doseSigma = 0.5f;
    h.wavelength = 0.97918f;
    h.distance = 245.5f;
    h.resolution = 1.8f;
    h.phiBegin = 10.0f;
    h.phiEnd = 11.0f;
    h.omegaBegin = 3.0f;
    h.omegaEnd = 4.0f;
    h.twoTheta = 5.5f;
    h.chi = -6.5f;
    h.phiOscillations = 1;
    h.omegaOscillations = 2;
    h.doseCount = 3;
    std::strcpy(h.source, "ROTATING");
    h.kV = 45.0f;
    h.mA = 95.0f;
    std::strcpy(h.filter, "GRAPHITE");
    h.polarisation = 0.9f;
    h.slitWidth = 0.2f;
    h.slitHeight = 0.4f;
    h.valueMin = 1;
    h.valueMax = 65000;
    h.valueAverage = 120.5f;
    h.valueSigma = 30.25f;
    h.histogramBegin = 2;
    h.histogramEnd = 900;
    h.histogramMax = 77;
    std::strcpy(h.remark, "FIRST FRAME");
    return h;
}

}  // namespace

TEST(Mar345HeaderWriter, ReadsBackEveryField) {
    kt_test::TempDir dir;
    const KT::Mar345Header h = filledHeader();
    int result = 0;
    std::vector<unsigned char> bytes = written(dir, [&](int fd) { return KT::writeMar345Header(fd, h); }, &result);
    ASSERT_EQ(1, result);
    ASSERT_EQ(4096u, bytes.size());

    std::string path = dir.path("header");
    std::FILE* file = std::fopen(path.c_str(), "rb");
    testing::internal::CaptureStderr();
    KT::Mar345Header r = KT::readMar345Header(file);
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    std::fclose(file);

    EXPECT_EQ(1234, r.byteOrder);
    EXPECT_STREQ("marscan", r.program);
    EXPECT_STREQ("3.2", r.version);
    EXPECT_EQ(h.scanner, r.scanner);
    EXPECT_EQ(h.size, r.size);
    EXPECT_EQ(h.format, r.format);
    EXPECT_EQ(h.mode, r.mode);
    EXPECT_EQ(h.high, r.high);
    EXPECT_EQ(h.pixels, r.pixels);
    EXPECT_EQ(h.adcA, r.adcA);
    EXPECT_EQ(h.adcB, r.adcB);
    EXPECT_EQ(h.addA, r.addA);
    EXPECT_EQ(h.addB, r.addB);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(h.gap[i], r.gap[i]) << i;
    EXPECT_FLOAT_EQ(h.pixelLength, r.pixelLength);
    EXPECT_FLOAT_EQ(h.pixelHeight, r.pixelHeight);
    EXPECT_FLOAT_EQ(h.multiplier, r.multiplier);
    EXPECT_FLOAT_EQ(h.xCenter, r.xCenter);
    EXPECT_FLOAT_EQ(h.yCenter, r.yCenter);
    EXPECT_FLOAT_EQ(h.rOffset, r.rOffset);
    EXPECT_FLOAT_EQ(h.tOffset, r.tOffset);
    EXPECT_FLOAT_EQ(h.gain, r.gain);
    EXPECT_FLOAT_EQ(h.time, r.time);
    EXPECT_FLOAT_EQ(h.doseBegin, r.doseBegin);
    EXPECT_FLOAT_EQ(h.doseEnd, r.doseEnd);
    EXPECT_FLOAT_EQ(h.doseMin, r.doseMin);
    EXPECT_FLOAT_EQ(h.doseMax, r.doseMax);
    EXPECT_FLOAT_EQ(h.doseAverage, r.doseAverage);
    EXPECT_FLOAT_EQ(h.doseSigma, r.doseSigma);
    // Words 8 and 9 are written wavelength, distance; the reader takes them
    // the other way round and the two lines put both right.
    EXPECT_FLOAT_EQ(h.wavelength, r.wavelength);
    EXPECT_FLOAT_EQ(h.distance, r.distance);
    EXPECT_FLOAT_EQ(h.resolution, r.resolution);
    EXPECT_FLOAT_EQ(h.phiBegin, r.phiBegin);
    EXPECT_FLOAT_EQ(h.phiEnd, r.phiEnd);
    EXPECT_FLOAT_EQ(h.omegaBegin, r.omegaBegin);
    EXPECT_FLOAT_EQ(h.omegaEnd, r.omegaEnd);
    EXPECT_FLOAT_EQ(h.twoTheta, r.twoTheta);
    EXPECT_FLOAT_EQ(h.chi, r.chi);
    EXPECT_EQ(h.phiOscillations, r.phiOscillations);
    EXPECT_EQ(h.omegaOscillations, r.omegaOscillations);
    EXPECT_EQ(h.doseCount, r.doseCount);
    EXPECT_STREQ(h.source, r.source);
    EXPECT_FLOAT_EQ(h.kV, r.kV);
    EXPECT_FLOAT_EQ(h.mA, r.mA);
    EXPECT_STREQ(h.filter, r.filter);
    EXPECT_FLOAT_EQ(h.polarisation, r.polarisation);
    EXPECT_FLOAT_EQ(h.slitWidth, r.slitWidth);
    EXPECT_FLOAT_EQ(h.slitHeight, r.slitHeight);
    EXPECT_EQ(h.valueMin, r.valueMin);
    EXPECT_EQ(h.valueMax, r.valueMax);
    EXPECT_FLOAT_EQ(h.valueAverage, r.valueAverage);
    EXPECT_FLOAT_EQ(h.valueSigma, r.valueSigma);
    EXPECT_EQ(h.histogramBegin, r.histogramBegin);
    EXPECT_EQ(h.histogramEnd, r.histogramEnd);
    EXPECT_EQ(h.histogramMax, r.histogramMax);
    EXPECT_STREQ(h.remark, r.remark);
    // The date is written in full (24 characters) and read back in capitals,
    // cut to the 23 characters the record holds.
    std::string dateLine = lineAt(bytes, 192 + 64);
    ASSERT_EQ("DATE           ", dateLine.substr(0, 15));
    std::string date = dateLine.substr(15, 24);
    for (char& c : date) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(date.substr(0, 23), std::string(r.date));
}

TEST(Mar345HeaderWriter, LayoutOfTheHeader) {
    kt_test::TempDir dir;
    KT::Mar345Header h = KT::mar345HeaderDefaults();  // adcA -1: no ADC line
    h.format = 5;
    h.mode = 3;
    h.wavelength = 1.5418f;
    h.distance = 70.0f;
    h.phiBegin = 0.7f;  // 0.699999988 as a float
    h.chi = -0.7f;
    std::memset(h.remark, 'r', 55);
    h.remark[55] = '\0';
    std::memset(h.program, 'p', sizeof h.program);  // no terminator
    int result = 0;
    std::vector<unsigned char> bytes = written(dir, [&](int fd) { return KT::writeMar345Header(fd, h); }, &result);
    ASSERT_EQ(1, result);
    ASSERT_EQ(4096u, bytes.size());

    EXPECT_EQ(1234, wordAt(bytes, 0));
    EXPECT_EQ(1, wordAt(bytes, 3));        // format 5 written as PCK
    EXPECT_EQ(1, wordAt(bytes, 4));        // mode 3 written as TIME
    EXPECT_EQ(1541800, wordAt(bytes, 8));  // wavelength first, truncated
    EXPECT_EQ(70000, wordAt(bytes, 9));
    EXPECT_EQ(700, wordAt(bytes, 10));
    EXPECT_EQ(-700, wordAt(bytes, 14));
    for (int w = 16; w < 32; ++w) EXPECT_EQ(0, wordAt(bytes, w));

    EXPECT_EQ("mar research" + std::string(51, ' ') + "\n", lineAt(bytes, 128));
    EXPECT_EQ("PROGRAM        " + std::string(16, 'p') + " Version " + std::string(23, ' ') + "\n",
              lineAt(bytes, 192));
    EXPECT_EQ(0, lineAt(bytes, 192 + 3 * 64).compare(0, 21, "FORMAT         0  PCK"));
    EXPECT_EQ(0, lineAt(bytes, 192 + 10 * 64).compare(0, 23, "WAVELENGTH     1.54180\n"));
    EXPECT_EQ(0, lineAt(bytes, 192 + 18 * 64).compare(0, 20, "MODE           TIME\n"));
    // 31 lines in all: the remark line is cut to 63 characters, then the end.
    EXPECT_EQ("REMARK         " + std::string(48, 'r') + "\n", lineAt(bytes, 128 + 29 * 64));
    EXPECT_EQ(0, lineAt(bytes, 128 + 30 * 64).compare(0, 14, "END OF HEADER\n"));
    EXPECT_EQ(std::string(4096 - 128 - 31 * 64, ' '), std::string(bytes.begin() + 128 + 31 * 64, bytes.end()));
}

TEST(Mar345HeaderWriter, FailedWrites) {
    kt_test::TempDir dir;
    EXPECT_EQ(0, KT::writeMar345Header(-1, KT::mar345HeaderDefaults()));
    std::string path = dir.path("read-only");
    kt_test::writeFile(path, std::string("x"));
    int fd = open(path.c_str(), O_RDONLY);
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, KT::writeMar345Header(fd, KT::mar345HeaderDefaults()));
    EXPECT_EQ("ERROR: only 0 out of 4096 bytes written into image header!!!\n", testing::internal::GetCapturedStderr());
    // The older header is not reported as written either.
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, KT::writeOldMarHeader(fd, 0, KT::oldMarHeaderDefaults()));
    EXPECT_EQ("ERROR: only 0 out of 2400 bytes written into image header!!!\n", testing::internal::GetCapturedStderr());
    close(fd);

    // A full device: the blanks up to 2 * I0 are not even attempted.
    fd = open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    KT::OldMarHeader huge = KT::oldMarHeaderDefaults();
    huge.I0 = 2147483647;
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, KT::writeOldMarHeader(fd, 0, huge));
    EXPECT_EQ("ERROR: only 0 out of 4294967294 bytes written into image header!!!\n",
              testing::internal::GetCapturedStderr());
    close(fd);

    // A pipe cannot seek: the header is written from where it stands.
    int ends[2];
    ASSERT_EQ(0, pipe(ends));
    EXPECT_EQ(1, KT::writeMar345Header(ends[1], KT::mar345HeaderDefaults()));
    close(ends[1]);
    std::vector<unsigned char> got(5000);
    std::size_t total = 0;
    for (ssize_t n; (n = read(ends[0], got.data() + total, got.size() - total)) > 0;) total += std::size_t(n);
    close(ends[0]);
    EXPECT_EQ(4096u, total);
}

TEST(OldMarHeaderWriter, WritesAndReadsBack) {
    kt_test::TempDir dir;
    KT::OldMarHeader h = KT::oldMarHeaderDefaults();
    EXPECT_EQ(1200, h.I0);
    EXPECT_EQ(1200, h.I1);
    EXPECT_FLOAT_EQ(1.541789f, h.F19);
    EXPECT_GE(strnlen(h.date, sizeof h.date), 5u);
    h.I8 = 30;
    h.I9 = 7;
    h.F21 = 12.5f;
    int result = 0;
    std::vector<unsigned char> bytes = written(dir, [&](int fd) { return KT::writeOldMarHeader(fd, 5, h); }, &result);
    ASSERT_EQ(1, result);
    ASSERT_EQ(2400u, bytes.size());
    EXPECT_EQ(0, std::memcmp(bytes.data(), &h, 124));
    const std::string text(bytes.begin() + 124, bytes.begin() + 588);
    EXPECT_EQ("MARCONTROL 1.0  ", text.substr(0, 16));
    EXPECT_EQ("               5", text.substr(16, 16));
    EXPECT_EQ(std::string("UNKNOWN        ") + '\0', text.substr(32, 16));
    EXPECT_EQ("           7.000", text.substr(48, 16));
    EXPECT_EQ("            1200", text.substr(64, 16));
    EXPECT_EQ(std::string(1812, ' '), std::string(bytes.begin() + 588, bytes.end()));

    std::string path = dir.path("header");
    std::FILE* file = std::fopen(path.c_str(), "rb");
    testing::internal::CaptureStderr();
    KT::OldMarHeader r = KT::readOldMarHeader(file);
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ(2400, std::ftell(file));
    std::fclose(file);
    EXPECT_EQ(1200, r.I0);
    EXPECT_EQ(30, r.I8);
    EXPECT_EQ(7, r.I9);
    EXPECT_FLOAT_EQ(12.5f, r.F21);
    EXPECT_FLOAT_EQ(4.0f, r.F24);

    // A date given by the caller is kept; a short one is replaced.
    std::memcpy(h.date, "Mon Jan  1 10:00:00 2001", 24);
    bytes = written(dir, [&](int fd) { return KT::writeOldMarHeader(fd, 0, h); }, &result);
    EXPECT_EQ(0, std::memcmp(bytes.data() + 100, "Mon Jan  1 10:00:00 2001", 24));
    std::memcpy(h.date, "Mon\0", 4);
    bytes = written(dir, [&](int fd) { return KT::writeOldMarHeader(fd, 0, h); }, &result);
    EXPECT_NE(0, std::memcmp(bytes.data() + 100, "Mon\0", 4));

    // Values wider than a field are cut so that every field stays in place.
    h.F10 = 1e20f;
    bytes = written(dir, [&](int fd) { return KT::writeOldMarHeader(fd, 0, h); }, &result);
    EXPECT_EQ("            1200", std::string(bytes.begin() + 140 + 3 * 16, bytes.begin() + 140 + 4 * 16));
    EXPECT_EQ("           0.150", std::string(bytes.begin() + 140 + 16 * 16, bytes.begin() + 140 + 17 * 16));

    EXPECT_EQ(0, KT::writeOldMarHeader(-1, 0, h));
}

TEST(OldMarHeaderWriter, SwapWords16) {
    short words[3];
    unsigned char bytes[6] = {1, 2, 3, 4, 5, 6};
    std::memcpy(words, bytes, 6);
    KT::swapWords16(words, 5);  // two whole words
    std::memcpy(bytes, words, 6);
    const unsigned char expected[6] = {2, 1, 4, 3, 5, 6};
    EXPECT_EQ(0, std::memcmp(bytes, expected, 6));
}
