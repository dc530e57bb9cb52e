// The Bruker frame writer: frames written in every layout read back by the
// frame-file module with the same pixels, the header lines it rewrites, and
// failures.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <csignal>

#include <cstdint>
#include <string>
#include <vector>

#include "frame/bruker_frm.h"
#include "legacy/bruker_frm_write.h"
#include "tests/fixtures/bruker_writer.h"
#include "tests/bruker_lines.h"
#include "tests/test_support.h"

using kt_fixtures::BrukerFrame;
using kt_fixtures::brukerFrame;
using kt_test::padded;

namespace {

// Writes frames through the FORMAT 86 writer, the FORMAT 100 writer or the function that picks
// between them, and checks the rewritten header lines, the file length and the pixels read back.
// Most tests go through writeAndRead, which makes the header, writes to a temporary directory,
// reads the file again and returns what it saw in a Written. File lengths are given as a 7680-byte
// header plus pixels plus tables, so a wrong choice of layout shows there as well as in the
// header. The failure tests call the writers directly and look at the printed messages and at what
// is left on disk.
std::string headerLine(const std::vector<char>& header, int k) { return std::string(header.begin() + 80 * k, header.begin() + 80 * k + 80); }

// The outcome of one write. The defaults describe a failure, so readBack means something only when
// readOk is true.
struct Written {
    int result = -1;
    std::vector<char> header;       // as the writer left it
    std::uint64_t fileSize = 0;
    bool readOk = false;
    // Unsigned, so a negative pixel appears modulo 2^32: -5 is compared as 4294967291.
    std::vector<unsigned int> readBack;
    std::string output;
};

// automatic goes through frmWrite, which chooses by the FORMAT line; the other two call one writer
// whatever that line says.
enum class Writer { automatic, format86, format100 };

// Writes pixels with the header of `frame` and reads the file back.
Written writeAndRead(const BrukerFrame& frame, std::vector<int> pixels, Writer writer = Writer::automatic) {
    kt_test::TempDir dir;
    std::string path = dir.path("out.gfrm");
    std::string text = kt_fixtures::brukerHeader(frame);
    Written w;
    w.header.assign(text.begin(), text.end());
    testing::internal::CaptureStdout();
    w.result = writer == Writer::format86    ? KT::frmWrite86(path.c_str(), w.header.data(), pixels.data())
               : writer == Writer::format100 ? KT::frmWrite100(path.c_str(), w.header.data(), pixels.data())
                                             : KT::frmWrite(path.c_str(), w.header.data(), pixels.data());
    w.fileSize = kt_test::readFile(path).size();
    std::vector<char> readHeader(KT::frmHeaderBytes);
    // The file is read only after a successful write; otherwise back stays null and readOk false.
    int* back = w.result == 0 ? KT::frmRead(path.c_str(), readHeader.data()) : nullptr;
    // The capture covers both the write and the read, so a failed check can print the messages of
    // either.
    w.output = testing::internal::GetCapturedStdout();
    if (back) {
        w.readOk = true;
        const unsigned int* p = reinterpret_cast<unsigned int*>(back);
        // The length comes from the vector passed in, so the header's rows times columns must
        // equal pixels.size().
        w.readBack.assign(p, p + pixels.size());
        KT::frmFree(back);
    }
    return w;
}

std::vector<unsigned int> asUnsigned(const std::vector<int>& v) {
    return std::vector<unsigned int>(v.begin(), v.end());
}

BrukerFrame header100(int rows, int cols, int version, int baseline) {
    BrukerFrame f = brukerFrame(100, rows, cols);
    f.version = version;
    f.set(79, "NEXP   :1 0 " + std::to_string(baseline));
    return f;
}

}  // namespace

// One byte holds values up to 255, and larger ones go into a table of 16-byte records: nine digits
// of value and seven of index. The table is filled up to a multiple of 512 bytes and takes 512
// even when empty. At most 4095 records are allowed before the next wider pixel is tried.
TEST(BrukerWrite86, PixelWidthFollowsTheOverflowCounts) {
    struct Case {
        const char* name;
        int rows, cols;
        std::vector<int> pixels;
        bool smallLimit;
        int pixelBytes, overflows;
        std::uint64_t tableBytes;
    };
    std::vector<Case> cases;
    cases.push_back({"no overflow", 2, 3, {0, 1, 2, 255, 254, 7}, false, 1, 0, 512});
    cases.push_back({"a few records", 2, 3, {300, 1, 70000, 255, 256, 2147483647 / 3}, false, 1, 4, 512});
    {
        // Of 4096 pixels only the 5 fits a byte, which leaves 4095 records, or 65520 bytes, filled
        // up to 65536. Under the small limit the frame takes 2-byte pixels, where only 100000
        // needs a record.
        std::vector<int> p(4096, 300);
        p[17] = 5;
        p[40] = 100000;
        cases.push_back({"4095 records", 64, 64, p, false, 1, 4095, 65536});
        cases.push_back({"4095 records, 512 limit", 64, 64, p, true, 2, 1, 512});
    }
    {
        // Each value is too large for two bytes, so neither narrow form stays within 4095 records.
        std::vector<int> p(4096, 70000);
        cases.push_back({"4096 above 65535", 64, 64, p, false, 4, 0, 0});
    }
    {
        // A value of ten digits does not fit a record: the next wider layout.
        std::vector<int> p = {1, 2, 1000000000, 4};
        cases.push_back({"ten-digit value", 2, 2, p, false, 4, 0, 0});
    }
    // A negative value has no 1- or 2-byte form.
    cases.push_back({"a negative value", 2, 2, {1, -5, 300, 4}, false, 4, 0, 0});
    for (const Case& c : cases) {
        if (c.smallLimit)
            setenv("SAXI$512MAXOVF", "", 1);
        else
            unsetenv("SAXI$512MAXOVF");
        BrukerFrame f = brukerFrame(86, c.rows, c.cols);
        Written w = writeAndRead(f, c.pixels, Writer::format86);
        // Cleared before the first ASSERT, which leaves the test on failure and would otherwise
        // pass the setting on to later tests.
        unsetenv("SAXI$512MAXOVF");
        ASSERT_EQ(w.result, 0) << c.name << w.output;
        EXPECT_EQ(headerLine(w.header, 0), padded("FORMAT :        86")) << c.name;
        EXPECT_EQ(headerLine(w.header, 39), padded("NPIXELB:         " + std::to_string(c.pixelBytes))) << c.name;
        char noverfl[32];
        std::snprintf(noverfl, sizeof noverfl, "NOVERFL:%10d", c.overflows);
        EXPECT_EQ(headerLine(w.header, 20), padded(noverfl)) << c.name;
        // For "a few records" this is 7680 + 6 * 1 + 512 = 8198 bytes.
        EXPECT_EQ(w.fileSize, 7680 + c.pixels.size() * c.pixelBytes + c.tableBytes) << c.name;
        ASSERT_TRUE(w.readOk) << c.name << w.output;
        EXPECT_EQ(w.readBack, asUnsigned(c.pixels)) << c.name;
    }
}

TEST(BrukerWrite86, IndexBeyondSevenDigitsNeedsAWiderLayout) {
    // One column more than ten million, so that the last index is the first one with eight digits.
    const int cols = 10000001;
    std::vector<int> p(cols, 1);
    p[cols - 1] = 1000;  // index 10000000 has eight digits
    Written w = writeAndRead(brukerFrame(86, 1, cols), p, Writer::format86);
    ASSERT_EQ(w.result, 0);
    EXPECT_EQ(headerLine(w.header, 39), padded("NPIXELB:         2"));  // 1000 needs no record there
    EXPECT_EQ(headerLine(w.header, 20), padded("NOVERFL:         0"));
    ASSERT_TRUE(w.readOk) << w.output;
    EXPECT_EQ(w.readBack[cols - 1], 1000u);
    EXPECT_EQ(w.readBack[0], 1u);
}

TEST(BrukerWrite86, WideValuesShiftIntoSixteenBitsFromVersion9) {
    // These are 4160 pixels, of which 4159 exceed 65535, too many for the overflow table. The
    // values are shifted right until the largest fits 16 bits: 131072 >> 1 is still 65536, so the
    // shift is 2 and the LINEAR factor 4.
    std::vector<int> p(65 * 64, 70000);
    p[0] = 131072;
    p[1] = 7;
    BrukerFrame f = brukerFrame(86, 65, 64);
    f.version = 9;
    f.set(79, "NEXP   :           1           0          64");
    Written w = writeAndRead(f, p, Writer::format86);
    ASSERT_EQ(w.result, 0);
    EXPECT_EQ(headerLine(w.header, 39), padded("NPIXELB:         2"));
    EXPECT_EQ(headerLine(w.header, 58), padded("LINEAR :     4.0000000     0.0000000"));
    // Two bytes per pixel and no table, since no value overflows after the shift.
    EXPECT_EQ(w.fileSize, 7680u + 2 * 65 * 64);
    ASSERT_TRUE(w.readOk);
    EXPECT_EQ(w.readBack[0], 131072u);
    EXPECT_EQ(w.readBack[1], 4u);  // stored 7 >> 2 = 1, read back times 4
    // 70000 is a multiple of 4 and so survives: 70000 >> 2 = 17500, and 17500 * 4 = 70000.
    EXPECT_EQ(w.readBack[2], 70000u);

    // With a negative value the frame stays at 4 bytes, unscaled.
    p[1] = -7;
    w = writeAndRead(f, p, Writer::format86);
    ASSERT_EQ(w.result, 0);
    EXPECT_EQ(headerLine(w.header, 39), padded("NPIXELB:         4"));
    EXPECT_EQ(w.fileSize, 7680u + 4 * 65 * 64);
    ASSERT_TRUE(w.readOk);
    EXPECT_EQ(w.readBack, asUnsigned(p));
}

// A candidate's size is its pixels plus up to three tables, each filled up to a multiple of 16
// bytes. Overflow entries take 2 bytes in the first overflow table and 4 in the second. For "2
// bytes, no baseline" one-byte pixels would need 16 + 32 + 16 = 64 bytes, while two-byte pixels
// need 32 + 16 = 48.
TEST(BrukerWrite100, SmallestCandidateWinsAndReadsBack) {
    struct Case {
        const char* name;
        BrukerFrame frame;
        std::vector<int> pixels;
        std::string noverfl;  // the three counts
        int pixelBytes, entryBytes;
        std::uint64_t fileBytes;
    };
    // Underflows, overflows of one byte, overflows of two bytes. A first count of -1 means that no
    // baseline is applied, whereas 0 means that one is applied and no pixel falls below it.
    auto counts = [](long long a, long long b, long long c) {
        char text[96];
        std::snprintf(text, sizeof text, "NOVERFL:%-23lld %-23lld %-23lld ", a, b, c);
        return std::string(text);
    };
    std::vector<Case> cases;
    {
        // 1-byte encoding exactly 4n bytes (16 + 16 + 32): the tie keeps 4-byte pixels.
        std::vector<int> p(16, 3);
        for (int i = 0; i < 8; ++i) p[i] = 70000 + i;
        cases.push_back({"tie keeps 4 bytes", header100(4, 4, 9, 0), p, counts(-1, 0, 0), 4, 0, 7680 + 64});
    }
    {
        // 255 counts as an overflow here, unlike in FORMAT 86, because the largest stored value
        // marks a table entry. So 300, 255 and 65535 make three, and 65535 is also the marker in
        // the 2-byte table and needs a 4-byte entry.
        std::vector<int> p = {1, 2, 300, 4, 0, 6, 7, 255, 9, 10, 11, 12, 13, 14, 15, 65535};
        cases.push_back({"1 byte, no baseline", header100(4, 4, 9, 0), p, counts(-1, 3, 1), 1, 0, 7680 + 16 + 16 + 16});
    }
    {
        std::vector<int> p(16, 1000);
        p[3] = 65535;
        cases.push_back({"2 bytes, no baseline", header100(2, 8, 9, 0), p, counts(-1, 0, 1), 2, 0, 7680 + 32 + 16});
    }
    {
        // Baseline 64, all pixels 65..300: no underflow, a smaller 2-byte table.
        std::vector<int> p(16, 100);
        // 65 is stored as 1 and 300 as 236, so both fit between the markers 0 and 255.
        p[0] = 65;
        p[5] = 300;
        cases.push_back({"1 byte with baseline", header100(4, 4, 9, 64), p, counts(0, 0, 0), 1, 1, 7680 + 16});
    }
    {
        // A pixel equal to the baseline would be stored as 0, the underflow marker, so 64 joins 10
        // and 0 in the underflow table. 1064 - 64 = 1000 goes to the 2-byte table, and 70000 goes
        // on to the 4-byte one.
        std::vector<int> p(64, 300);
        p[0] = 10;
        p[1] = 0;
        p[2] = 64;
        p[3] = 1064;
        p[4] = 70000;
        cases.push_back({"1 byte with underflows", header100(8, 8, 9, 64), p, counts(3, 2, 1), 1, 1,
                         7680 + 64 + 16 + 16 + 16});
    }
    {
        // With baseline 60000, 65600 is stored as 5600, 59000 is an underflow and 200000 leaves
        // 140000, which needs a 4-byte entry. The underflow entries are as wide as the baseline
        // needs, here 2 bytes.
        std::vector<int> p(32, 65600);
        p[7] = 59000;
        p[9] = 200000;
        cases.push_back({"2 bytes with baseline", header100(4, 8, 9, 60000), p, counts(1, 0, 1), 2, 2,
                         7680 + 64 + 16 + 16});
    }
    {
        // Version 8: the reader adds no baseline, so none is used.
        std::vector<int> p(16, 100);
        p[0] = 300;
        cases.push_back({"version 8 ignores line 79", header100(4, 4, 8, 64), p, counts(-1, 1, 0), 1, 0,
                         7680 + 16 + 16});
    }
    {
        // Negative values cannot be stored without a baseline.
        std::vector<int> p(16, 5);
        p[2] = -1;
        p[3] = -70000;
        cases.push_back({"negative values", header100(4, 4, 9, 0), p, counts(-1, 0, 0), 4, 0, 7680 + 64});
        // One-byte underflow entries cannot hold these values, so the frame falls back to 4-byte
        // pixels without a baseline.
        cases.push_back({"negative values, baseline 64", header100(4, 4, 9, 64), p, counts(-1, 0, 0), 4, 1, 7680 + 64});
        // Baseline 70000 makes the underflow entries 4 bytes wide, enough for -70000. The other
        // pixels are stored as 5, and the two entries fill 8 of the table's 16 bytes.
        std::vector<int> q(64, 70005);
        q[2] = -1;
        q[3] = -70000;
        cases.push_back({"negative values, 4-byte underflows", header100(8, 8, 9, 70000), q, counts(2, 0, 0), 1, 4,
                         7680 + 64 + 16});
    }
    {
        BrukerFrame f = brukerFrame(100, 2, 2);
        f.version = 9;  // no line 79 at all: baseline 0
        cases.push_back({"missing line 79", f, {1, 2, 3, 4}, counts(-1, 0, 0), 1, 0, 7680 + 4});
    }
    for (const Case& c : cases) {
        Written w = writeAndRead(c.frame, c.pixels, Writer::format100);
        ASSERT_EQ(w.result, 0) << c.name << w.output;
        EXPECT_EQ(headerLine(w.header, 0), padded("FORMAT :100")) << c.name;
        EXPECT_EQ(headerLine(w.header, 20), c.noverfl) << c.name;
        char npixelb[96];
        std::snprintf(npixelb, sizeof npixelb, "NPIXELB:%-35d %-35d ", c.pixelBytes, c.entryBytes);
        EXPECT_EQ(headerLine(w.header, 39), npixelb) << c.name;
        EXPECT_EQ(w.fileSize, c.fileBytes) << c.name;
        ASSERT_TRUE(w.readOk) << c.name << w.output;
        EXPECT_EQ(w.readBack, asUnsigned(c.pixels)) << c.name;
    }
}

TEST(BrukerWrite, CountsLineAndDispatch) {
    // FORMAT 86: the line keeps as many 12-character fields as it held.
    BrukerFrame f = brukerFrame(86, 2, 2);
    f.set(19, "NCOUNTS:           1           2           3");
    // The sum, 4 * 2147483647 = 8589934588, does not fit 32 bits, so this also checks that the
    // total is added up in a wider type.
    std::vector<int> big(4, 2147483647);
    Written w = writeAndRead(f, big);
    ASSERT_EQ(w.result, 0) << w.output;
    EXPECT_EQ(headerLine(w.header, 19), padded("NCOUNTS:  8589934588           2           3"));
    ASSERT_TRUE(w.readOk);
    EXPECT_EQ(w.readBack, asUnsigned(big));

    f.set(19, "NCOUNTS:");
    // Negative pixels count with their sign: 1 + 2 + 3 - 4 = 2.
    w = writeAndRead(f, {1, 2, 3, -4});
    EXPECT_EQ(headerLine(w.header, 19), padded("NCOUNTS:           2"));

    // FORMAT 100: two values; a missing second one becomes 0.
    char expected[96];
    for (const char* line : {"NCOUNTS:5", "NCOUNTS:5 77"}) {
        BrukerFrame g = brukerFrame(100, 1, 2);
        g.set(19, line);
        w = writeAndRead(g, {40, 2});
        ASSERT_EQ(w.result, 0);
        // The first value is replaced by the new sum, 40 + 2, and an existing second value is
        // kept.
        std::snprintf(expected, sizeof expected, "NCOUNTS:%-35d %-35d", 42, std::string(line) == "NCOUNTS:5" ? 0 : 77);
        EXPECT_EQ(headerLine(w.header, 19), padded(expected)) << line;
        EXPECT_EQ(w.readBack, (std::vector<unsigned int>{40, 2}));
    }

    // Any other FORMAT: no file, result 1.
    w = writeAndRead(brukerFrame(87, 1, 2), {1, 2});
    EXPECT_EQ(w.result, 1);
    EXPECT_EQ(w.fileSize, 0u);
    EXPECT_EQ(w.output, "");
}

TEST(BrukerWrite, FailuresReportAndLeaveNoFile) {
    kt_test::TempDir dir;
    std::string path = dir.path("missing/out.gfrm");
    std::string text = kt_fixtures::brukerHeader(brukerFrame(86, 1, 2));
    std::vector<char> header(text.begin(), text.end());
    std::vector<int> pixels = {1, 2};
    testing::internal::CaptureStdout();
    EXPECT_EQ(KT::frmWrite86(path.c_str(), header.data(), pixels.data()), 1);
    // The directory "missing" was not created, so opening fails, and the trailing 2 is the errno
    // value ENOENT.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR:File or path not found\n\a\nFRM2FRM-F-out frm open: 2\n");

    // Sizes that name no pixels are refused before anything is written.
    std::string out = dir.path("bad.gfrm");
    for (int layout : {86, 100}) {
        BrukerFrame f = brukerFrame(layout, 1, 2);
        // A negative count in one layout and no value at all in the other; both must be refused.
        f.set(40, layout == 86 ? "NROWS  :        -1" : "NROWS  :");
        text = kt_fixtures::brukerHeader(f);
        header.assign(text.begin(), text.end());
        testing::internal::CaptureStdout();
        EXPECT_EQ(KT::frmWrite(out.c_str(), header.data(), pixels.data()), 1);
        EXPECT_NE(testing::internal::GetCapturedStdout().find("FRM2FRM-F-bad image dimensions"), std::string::npos);
        EXPECT_TRUE(kt_test::readFile(out).empty());
    }
}

TEST(BrukerWrite, FailedWriteReportsAndRemovesTheFile) {
    if (KT::frmDebugLevel() != 0) GTEST_SKIP() << "a debug level keeps failed files";
    kt_test::TempDir dir;
    std::string path = dir.path("out.gfrm");
    std::string text = kt_fixtures::brukerHeader(brukerFrame(86, 1, 2));
    std::vector<char> header(text.begin(), text.end());
    std::vector<int> pixels = {1, 2};
    // A file size limit below the header: the header write fails with EFBIG.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // Only the soft limit is lowered, because a process may raise it again up to the hard limit it
    // still has.
    small.rlim_cur = 1000;
    // By default SIGXFSZ ends the process. Once it is ignored, the write returns an error that the
    // writer can report.
    auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    testing::internal::CaptureStdout();
    const int result = KT::frmWrite86(path.c_str(), header.data(), pixels.data());
    const std::string output = testing::internal::GetCapturedStdout();
    // The limit holds for the whole process, so it and the signal handler are restored before any
    // result is checked.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_EQ(result, 1);
    // 27 is the errno value EFBIG on Linux.
    EXPECT_EQ(output, "\a\nFRM2FRM-F-out frm write: 27\n");
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}
