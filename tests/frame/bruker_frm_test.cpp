// The Bruker frame-file module: open and check, header lines, the FORMAT 86
// records, the FORMAT 100 tables with their baseline, the LINEAR scale, and
// damaged files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/bruker_frm.h"
#include "tests/fixtures/bruker_writer.h"
#include "tests/bruker_lines.h"
#include "tests/test_support.h"

using kt_fixtures::BrukerFrame;
using kt_fixtures::brukerFrame;
using kt_test::padded;

namespace {

// Checks the frame reader mostly through real files: a BrukerFrame is described in memory, written
// to a temporary folder, read back with frmRead, and the outcome gathered in a ReadResult. That
// result holds the pixels, the header as the reader left it and the text printed to stdout, so one
// read can be checked for values, rewritten header lines and messages. Other tests call the open,
// header, line, debug-level and table functions directly, with buffers whose fill shows what was
// written.
struct ReadResult {
    std::vector<unsigned int> pixels;
    bool ok = false;
    std::string header;
    std::string output;
};

// Captures stdout around the read because the reader reports its refusals there. A null result
// leaves ok false and pixels empty, while header and output are still filled in for the caller to
// inspect.
ReadResult readFrame(const std::string& path) {
    ReadResult r;
    std::vector<char> header(KT::frmHeaderBytes, '\0');
    testing::internal::CaptureStdout();
    int* pixels = KT::frmRead(path.c_str(), header.data());
    r.output = testing::internal::GetCapturedStdout();
    r.header.assign(header.begin(), header.end());
    if (pixels) {
        r.ok = true;
        // The size is the header's rows * columns.
        int rows = std::atoi(r.header.substr(40 * 80 + 8, 72).c_str());
        int cols = std::atoi(r.header.substr(41 * 80 + 8, 72).c_str());
        const unsigned int* p = reinterpret_cast<unsigned int*>(pixels);
        r.pixels.assign(p, p + static_cast<std::size_t>(rows) * cols);
        KT::frmFree(pixels);
    }
    return r;
}

ReadResult readFixture(const BrukerFrame& frame) {
    kt_test::TempDir dir;
    std::string path = dir.path("frame.gfrm");
    kt_fixtures::writeBruker(path, frame);
    return readFrame(path);
}

std::string line(const std::string& header, int k) { return header.substr(80 * k, 80); }

// Version 9 FORMAT 100 frame of three 1-byte pixels 10, 0, 255 with baseline 64.
BrukerFrame baselineFrame() {
    BrukerFrame f = brukerFrame(100, 1, 3, 1);
    f.stored = {10, 0, 255};
    f.underflowCount = 1;
    f.underflow = {3};
    f.overflow2 = {1000};
    // The third number is the baseline. With it, 10 reads as 10 + 64 = 74 and 255 takes the 2-byte
    // entry, 1000 + 64 = 1064, but 0 takes the underflow entry 3 as it is, without the baseline.
    f.set(79, "NEXP   :1                       2                       64");
    return f;
}

}  // namespace

TEST(BrukerFrmOpen, ChecksFormatAndVersionKeys) {
    kt_test::TempDir dir;
    std::string good = dir.path("good"), noVersion = dir.path("noversion"), tiny = dir.path("tiny");
    kt_fixtures::writeBruker(good, brukerFrame(100, 2, 2));
    std::string header = kt_fixtures::brukerHeader(brukerFrame(86, 2, 2));
    // Offset 80 is the start of the second header line, so this spoils the version key and leaves
    // the format line intact. The file named tiny ends before that second line begins.
    header.replace(80, 8, "VERSIO  ");
    kt_test::writeFile(noVersion, header);
    kt_test::writeFile(tiny, std::string("FORMAT :86"));

    // Status starts at 99 so that the 0 expected below must have been written by frmOpen.
    int layout = 0, status = 99;
    int handle = KT::frmOpen(good.c_str(), 0, &layout, &status);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(layout, 100);
    char first[8];
    int count = 0;
    EXPECT_EQ(KT::frmReadBytes(handle, 8, first, &count), 0);  // positioned back at byte 0
    EXPECT_EQ(std::string(first, 8), "FORMAT :");
    EXPECT_EQ(KT::frmClose(handle), 0);

    for (const std::string& bad : {noVersion, tiny}) {
        // Reset for each file, so a -1 left by the previous one cannot pass for this one's result.
        status = 0;
        EXPECT_EQ(KT::frmOpen(bad.c_str(), 0, &layout, &status), -1) << bad;
        EXPECT_EQ(status, -1) << bad;
    }
    status = 0;
    EXPECT_EQ(KT::frmOpen(dir.path("missing").c_str(), 0, &layout, &status), -1);
    // A file that cannot be found reports 2, which tells it apart from the -1 of a file that opens
    // but fails the key check.
    EXPECT_EQ(status, 2);

    // For writing: created without any check, not truncated.
    std::string created = dir.path("new");
    handle = KT::frmOpen(created.c_str(), 1, &layout, &status);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(KT::frmClose(handle), 0);
    handle = KT::frmOpen(good.c_str(), 1, &layout, &status);
    ASSERT_GE(handle, 0);
    KT::frmClose(handle);
    EXPECT_EQ(kt_test::readFile(good).size(), kt_fixtures::brukerBytes(brukerFrame(100, 2, 2)).size());
}

TEST(BrukerFrmHeader, ShortHeaderReadsAsBlanks) {
    kt_test::TempDir dir;
    std::string path = dir.path("short");
    std::string header = kt_fixtures::brukerHeader(brukerFrame(86, 2, 2)).substr(0, 1000);
    kt_test::writeFile(path, header);
    int layout = 0, status = 0;
    int handle = KT::frmOpen(path.c_str(), 0, &layout, &status);
    ASSERT_GE(handle, 0);
    // Filled with 'x' so that the blanks expected after byte 1000 must come from frmReadHeader.
    // The count reports the 1000 bytes really read, not the padded size.
    std::vector<char> block(KT::frmHeaderBytes, 'x');
    int count = 0;
    EXPECT_EQ(KT::frmReadHeader(handle, block.data(), &count), 0);
    EXPECT_EQ(count, 1000);
    EXPECT_EQ(std::string(block.begin(), block.begin() + 1000), header);
    EXPECT_EQ(std::string(block.begin() + 1000, block.end()), std::string(KT::frmHeaderBytes - 1000, ' '));
    KT::frmClose(handle);
}

TEST(BrukerFrmReplaceLine, StopsAtLineEndAndAtEightyCharacters) {
    struct Case {
        std::string text, expected;
    } cases[] = {
        {"abc\r\ndef", padded("abc")},
        {"abc\ndef", padded("abc")},
        {std::string(100, 'q'), std::string(80, 'q')},
        {"", std::string(80, ' ')},
        {"NROWS  :       512", padded("NROWS  :       512")},
    };
    for (const Case& c : cases) {
        char buffer[82];
        // The marks reveal a write beyond the line. The result carries no terminating null, which
        // is why the comparison below takes exactly 80 characters.
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(KT::frmReplaceLine(buffer, c.text.c_str()), 0);
        EXPECT_EQ(std::string(buffer, 80), c.expected) << c.text;
        EXPECT_EQ(buffer[80], '#');  // nothing written past the line
    }
}

TEST(BrukerFrmDebugLevel, DollarNameWinsAndLeadingDigitsCount) {
    struct Case {
        const char* dollar;
        const char* underscore;
        int level;
    } cases[] = {
        {"5", "2", 5}, {nullptr, "2", 2}, {"3x", nullptr, 3}, {nullptr, nullptr, 0},
        {"abc", "4", 0},  // the dollar name is set, so the other is not consulted
        {"", "4", 0},
    };
    // A name that is set but has no leading digits gives level 0, even when it is empty; the
    // second name counts only if the first is a null pointer. "3x" gives 3.
    for (const Case& c : cases)
        EXPECT_EQ(KT::frmDebugLevelFrom(c.dollar, c.underscore), c.level)
            << (c.dollar ? c.dollar : "(unset)") << " / " << (c.underscore ? c.underscore : "(unset)");
}

// The debug level is read once per process: check it, and the progress
// messages it enables, in a fresh process.
TEST(BrukerFrmDebugLevel, ProgressMessagesAboveLevelTwo) {
    // The threadsafe style runs the test program anew for the child, so a debug level already
    // cached in this process does not carry over.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    kt_test::TempDir dir;
    std::string path = dir.path("f");
    BrukerFrame f = brukerFrame(86, 2, 2);
    kt_fixtures::writeBruker(path, f);
    // The child points stdout at stderr, because a death test matches its pattern against stderr
    // only. "4x" under the dollar name wins over "1" and gives level 4, and the exit code is 0
    // only if that level survives the later change to "0" and the read returned pixels.
    EXPECT_EXIT(
        {
            setenv("SAXI_DBGLEVEL", "1", 1);
            setenv("SAXI$DBGLEVEL", "4x", 1);
            dup2(2, 1);
            std::vector<char> header(KT::frmHeaderBytes);
            int* pixels = KT::frmRead(path.c_str(), header.data());
            KT::frmFree(pixels);
            std::fflush(stdout);
            setenv("SAXI$DBGLEVEL", "0", 1);  // cached: no effect
            std::exit(KT::frmDebugLevel() == 4 && pixels ? 0 : 1);
        },
        testing::ExitedWithCode(0),
        "Check for BRUKER frame file format\nFRM2FRM-I-opened input frm open\nFRM2FRM-I-read frm header "
        "block\nFRM2FRM-I-read image data block\nFRM2FRM-I-read overflow table block\n");
}

TEST(BrukerFrmRead, Format86RecordsReplaceFlaggedPixels) {
    BrukerFrame f = brukerFrame(86, 2, 4, 1);
    // The 255 at index 5 marks a value too large for one byte; the record, written as value then
    // index, supplies 300 for it.
    f.stored = {1, 2, 3, 4, 5, 255, 7, 8};
    f.records = {{300, 5}};
    ReadResult r = readFixture(f);
    ASSERT_TRUE(r.ok) << r.output;
    EXPECT_EQ(r.pixels, (std::vector<unsigned int>{1, 2, 3, 4, 5, 300, 7, 8}));
    // The array returned has 4 bytes per pixel, so the header line is rewritten to match the
    // widened data.
    EXPECT_EQ(line(r.header, 39), padded("NPIXELB:         4"));
    EXPECT_EQ(r.output, "");

    // Two bytes per pixel, a later record for the same index wins, records
    // outside the array are ignored.
    f = brukerFrame(86, 2, 2, 2);
    f.stored = {65535, 40000, 1, 65535};
    // Index 0 appears twice and ends as 80000, the later value. Indices 4, -1 and 9999999 lie
    // outside the four pixels and must change nothing.
    f.records = {{70000, 0}, {123456789, 3}, {80000, 0}, {5, 4}, {6, -1}, {7, 9999999}};
    r = readFixture(f);
    ASSERT_TRUE(r.ok) << r.output;
    EXPECT_EQ(r.pixels, (std::vector<unsigned int>{80000, 40000, 1, 123456789}));

    // Four bytes per pixel: nothing widened, the line stays.
    f = brukerFrame(86, 1, 2, 4);
    // With four bytes there is no overflow mark, so a value of all ones is an ordinary pixel. The
    // second value has four different bytes, so a mix-up of byte order would show.
    f.stored = {0xFFFFFFFFu, 0x01020304u};
    r = readFixture(f);
    ASSERT_TRUE(r.ok) << r.output;
    EXPECT_EQ(r.pixels, (std::vector<unsigned int>{0xFFFFFFFFu, 0x01020304u}));
    EXPECT_EQ(line(r.header, 39), padded("NPIXELB:         4"));
}

TEST(BrukerFrmRead, Format100TablesAndBaseline) {
    struct Case {
        const char* name;
        BrukerFrame frame;
        std::vector<unsigned int> expected;
    };
    std::vector<Case> cases;
    cases.push_back({"baseline 64", baselineFrame(), {74, 3, 1064}});
    {
        BrukerFrame f = baselineFrame();
        // A count of -1 turns off both the underflow replacement and the baseline: 0 stays 0 and
        // 10 stays 10. The 255 stays too, as its table is empty.
        f.underflowCount = -1;
        f.underflow.clear();
        f.overflow2.clear();
        cases.push_back({"underflow -1", f, {10, 0, 255}});
    }
    {
        BrukerFrame f = baselineFrame();
        // Below version 9 the tables still apply but the baseline is not added, so the overflow
        // entry reads as 1000 and not 1064.
        f.version = 8;
        cases.push_back({"version 8", f, {10, 3, 1000}});
    }
    {
        // 255 -> 2-byte entry 65535 -> 4-byte entry, which gets the baseline too.
        BrukerFrame f = baselineFrame();
        f.overflow2 = {65535};
        f.overflow4 = {100000};
        cases.push_back({"4-byte table", f, {74, 3, 100064}});
    }
    {
        // Two-byte pixels: 65535 goes to the 4-byte table; 16-bit underflow entries.
        BrukerFrame f = brukerFrame(100, 2, 2, 2);
        // Here 0 takes the 16-bit underflow entry and 65535 the 4-byte one. The 255 keeps its
        // value because the 2-byte table has no entries.
        f.stored = {65535, 0, 255, 300};
        f.underflowCount = 1;
        f.underflowEntrySize = 2;
        f.underflow = {40000};
        f.overflow4 = {1u << 20};
        cases.push_back({"two-byte pixels", f, {1u << 20, 40000, 255, 300}});
    }
    {
        // Flags with no table entry left stay plain values (and get the baseline).
        BrukerFrame f = baselineFrame();
        // Entries are used up in pixel order. The first 255 becomes 500 + 10 = 510 and the second
        // 255 + 10 = 265; the first 0 becomes 7 and the second 0 + 10 = 10.
        f.stored = {255, 255, 0, 0};
        f.cols = 4;
        f.underflow = {7};
        f.overflow2 = {500};
        f.set(79, "NEXP   :1 2 10");
        cases.push_back({"tables used up", f, {510, 265, 7, 10}});
    }
    {
        BrukerFrame f = baselineFrame();
        // The entry uses the top bit, so it also shows that a 32-bit underflow value is kept whole
        // and unsigned.
        f.underflowEntrySize = 4;
        f.underflow = {0xDEADBEEFu};
        cases.push_back({"32-bit underflow", f, {74, 0xDEADBEEFu, 1064}});
    }
    for (const Case& c : cases) {
        ReadResult r = readFixture(c.frame);
        ASSERT_TRUE(r.ok) << c.name << "\n" << r.output;
        EXPECT_EQ(r.pixels, c.expected) << c.name;
        // Both numbers of the line are rewritten: 4 bytes per pixel, then 0 for the size of an
        // underflow entry, because the tables have been applied. The second number stands 35
        // characters after the first.
        EXPECT_EQ(line(r.header, 39).substr(0, 8 + 36), "NPIXELB:" + padded("4").substr(0, 35) + "0") << c.name;
    }
}

TEST(BrukerFrmRead, FramesOfManyBlocksExpandLikeTheRule) {
    // Sparse flags and zeros over a frame of many widening stretches and
    // expansion blocks (its size a multiple of neither), against the table
    // rule applied pixel by pixel; FORMAT 86 records on 2-byte pixels too.
    for (int pixelBytes : {1, 2}) {
        SCOPED_TRACE(pixelBytes);
        BrukerFrame f = brukerFrame(100, 151, 301, pixelBytes);
        f.set(79, "NEXP   :1 2 17");
        f.underflowCount = 0;
        std::vector<unsigned int> expected(f.stored.size());
        std::uint32_t state = 9;
        for (std::size_t i = 0; i < f.stored.size(); ++i) {
            state = state * 1664525u + 1013904223u;
            // The top 12 bits give r from 0 to 4095, so a flag or a zero turns up about once in
            // 460 pixels. An r of 0 divides by both numbers and counts as a flag, since that
            // branch comes first.
            const unsigned int r = state >> 20;
            if (r % 997 == 0) {
                f.stored[i] = 255;
                // With r below 4096 an entry is at most 5095, so it never equals 65535, which
                // would send the lookup on to the 4-byte table.
                f.overflow2.push_back(1000 + r % 50000);
                expected[i] = f.overflow2.back() + 17;
            } else if (r % 1009 == 0) {
                f.stored[i] = 0;
                f.underflow.push_back(r % 200);
                expected[i] = f.underflow.back();
            } else {
                // Ordinary pixels lie between 1 and 200, so they can be neither a zero nor a flag
                // and just gain the baseline of 17.
                f.stored[i] = 1 + r % 200;
                expected[i] = f.stored[i] + 17;
            }
        }
        // Set after the loop, because the header must state the number of entries actually
        // gathered.
        f.underflowCount = static_cast<int>(f.underflow.size());
        ReadResult r = readFixture(f);
        ASSERT_TRUE(r.ok) << r.output;
        EXPECT_EQ(r.pixels, expected);
    }
    BrukerFrame g = brukerFrame(86, 151, 301, 2);
    std::vector<unsigned int> expected(g.stored.size());
    // The remainder is at most 65534, so no pixel equals the 2-byte flag 65535 until the next loop
    // places one.
    for (std::size_t i = 0; i < g.stored.size(); ++i) expected[i] = g.stored[i] = (i * 7919) % 65535;
    for (std::size_t i = 5; i < g.stored.size(); i += 4999) {
        g.stored[i] = 65535;
        // The value depends on the index, so a record applied to the wrong pixel would give a
        // wrong number and not just a shifted match.
        g.records.push_back({static_cast<long long>(70000 + i), static_cast<long long>(i)});
        expected[i] = static_cast<unsigned int>(70000 + i);
    }
    ReadResult r = readFixture(g);
    ASSERT_TRUE(r.ok) << r.output;
    EXPECT_EQ(r.pixels, expected);
}

TEST(BrukerFrmRead, LinearScaleRoundsAndRewritesTheLine) {
    BrukerFrame f = brukerFrame(86, 1, 4, 1);
    // Halves round up: 7 gives 3.5 and then 4, and 1 gives 0.5 and then 1, where rounding to even
    // would give 0.
    f.stored = {7, 1, 0, 200};
    f.set(58, "LINEAR :     0.5000000     0.0000000");
    ReadResult r = readFixture(f);
    ASSERT_TRUE(r.ok) << r.output;
    EXPECT_EQ(r.pixels, (std::vector<unsigned int>{4, 1, 0, 100}));
    // The line is reset to scale 1 and offset 0, so that whoever reads this header with these
    // pixels does not scale them a second time.
    EXPECT_EQ(line(r.header, 58), padded("LINEAR :     1.0000000     0.0000000"));

    f = brukerFrame(100, 1, 2, 1);
    f.stored = {3, 10};
    // The offset is added after the scaling: 3 * 2 - 1.5 = 4.5 rounds to 5, and 10 * 2 - 1.5 =
    // 18.5 rounds to 19.
    f.set(58, "LINEAR :2.0 -1.5");
    r = readFixture(f);
    ASSERT_TRUE(r.ok) << r.output;
    EXPECT_EQ(r.pixels, (std::vector<unsigned int>{5, 19}));
    EXPECT_EQ(line(r.header, 58), padded("LINEAR :1.000000" + std::string(27, ' ') + " 0.000000"));

    // A LINEAR line without two numbers leaves the frame unscaled.
    for (const char* text : {"LINEAR :0.5", "LINEAR :", "LINEAR :abc def"}) {
        f = brukerFrame(86, 1, 1, 1);
        f.stored = {9};
        f.set(58, text);
        r = readFixture(f);
        ASSERT_TRUE(r.ok) << text;
        EXPECT_EQ(r.pixels, std::vector<unsigned int>{9}) << text;
        EXPECT_EQ(line(r.header, 58), padded(text));
    }
}

TEST(BrukerFrmRead, RefusalsPrintTheirMessage) {
    kt_test::TempDir dir;
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        std::string message;
    };
    std::vector<Case> cases;
    auto bytesOf = [](const BrukerFrame& f) { return kt_fixtures::brukerBytes(f); };
    {
        BrukerFrame f = brukerFrame(86, 1, 1);
        f.set(1, "VERSIO :9");
        cases.push_back({"not bruker", bytesOf(f), "\aFRM2FRM-F-unknown file format (must be Bruker format)\n"});
    }
    cases.push_back({"layout 87", bytesOf(brukerFrame(87, 1, 1)),
                     "\aFRM2FRM-F-unknown Bruker file format (not 86 or 100)\n"});
    {
        BrukerFrame f = brukerFrame(86, 2, 2, 1);
        f.set(39, "NPIXELB:         3");
        cases.push_back({"3 bytes per pixel", bytesOf(f), "\a\nFRM2FRM-F-unsupported number of bytes per pixel: 3\n"});
    }
    {
        BrukerFrame f = brukerFrame(86, 2, 2, 1);
        // 40000 * 40000 is 1.6 billion pixels, or 6.4 billion bytes at 4 each, more than 32 bits
        // can count. The size must be checked against the file before it is relied on.
        f.set(40, "NROWS  :     40000");
        f.set(41, "NCOLS  :     40000");
        cases.push_back({"huge frame", bytesOf(f), "FRM2FRM-F-image data and tables do not fit the file"});
    }
    {
        BrukerFrame f = brukerFrame(86, 2, 2, 1);
        f.set(40, "NROWS  :     -2");
        cases.push_back({"negative rows", bytesOf(f), "FRM2FRM-F-bad image dimensions"});
    }
    {
        BrukerFrame f = brukerFrame(86, 1, 1, 1);
        // At 16 characters per record this count needs over 34 billion bytes, so a product formed
        // in 32 bits would wrap and could seem to fit.
        f.set(20, "NOVERFL:2147483647");
        cases.push_back({"huge overflow count", bytesOf(f), "do not fit the file"});
    }
    {
        BrukerFrame f = baselineFrame();
        // The third number counts the 4-byte entries, so this asks for 4 billion bytes of table.
        f.set(20, "NOVERFL:1 0 1000000000");
        cases.push_back({"huge 4-byte count", bytesOf(f), "do not fit the file"});
    }
    {
        BrukerFrame f = baselineFrame();
        // The second number of this line is the size of an underflow entry; 1, 2 and 4 are read
        // elsewhere in these tests, while 3 is refused.
        f.set(39, "NPIXELB:1 3");
        cases.push_back({"3-byte underflow entries", bytesOf(f), "FRM2FRM-F-unsupported number of bytes per underflow: 3"});
    }
    for (const Case& c : cases) {
        std::string path = dir.path("bad");
        kt_test::writeFile(path, c.bytes);
        ReadResult r = readFrame(path);
        EXPECT_FALSE(r.ok) << c.name;
        // Looks for the message anywhere in the output, so text before or after it does not
        // matter.
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.name << ": " << r.output;
    }

    ReadResult missing = readFrame(dir.path("missing"));
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.output, "ERROR:File or path not found\n\a\nFRM2FRM-F-in frm open: 2\n");
}

// Every fixture cut at many lengths reads back as null or as a frame, and
// never outside its buffers (run under the address sanitizer).
TEST(BrukerFrmRead, CutFilesFailCleanly) {
    std::vector<BrukerFrame> frames;
    {
        BrukerFrame f = brukerFrame(86, 4, 4, 1);
        for (int i = 0; i < 16; ++i) f.stored[i] = i;
        f.stored[3] = 255;
        f.records = {{1000, 3}, {2000, 15}};
        frames.push_back(f);
    }
    {
        BrukerFrame f = brukerFrame(86, 3, 3, 2);
        f.stored[4] = 65535;
        f.records = {{99999, 4}};
        frames.push_back(f);
    }
    {
        BrukerFrame f = baselineFrame();
        // The single 255 now leads through the 2-byte entry to the 4-byte one, so this frame has
        // an entry in each of the three tables and cuts can fall in any of them.
        f.overflow2 = {65535};
        f.overflow4 = {70000};
        frames.push_back(f);
    }
    {
        BrukerFrame f = brukerFrame(100, 2, 3, 4);
        f.stored = {1, 2, 3, 4, 5, 6};
        frames.push_back(f);
    }
    kt_test::TempDir dir;
    std::string path = dir.path("cut");
    for (std::size_t which = 0; which < frames.size(); ++which) {
        std::vector<unsigned char> bytes = kt_fixtures::brukerBytes(frames[which]);
        ReadResult whole;
        kt_test::writeFile(path, bytes);
        whole = readFrame(path);
        // The uncut file must read first; otherwise the failures expected below would prove
        // nothing about the cuts.
        ASSERT_TRUE(whole.ok) << which << whole.output;
        // These lengths sit around the edges of the header: 87 and 88 on either side of the end of
        // the second line's key, 7679 and 7680 on either side of the end of the 96 lines. Past the
        // header, every length short of the whole file is tried.
        std::vector<std::size_t> lengths = {0, 1, 8, 87, 88, 1000, 7679, 7680};
        for (std::size_t n = 7681; n < bytes.size(); ++n) lengths.push_back(n);
        // Only the padding after the last FORMAT 100 table may be missing.
        const BrukerFrame& f = frames[which];
        std::size_t lastPadding = 0;
        if (f.layout == 100) {
            const std::size_t entries[3] = {f.underflowCount > 0 ? f.underflow.size() : 0, f.overflow2.size(),
                                            f.overflow4.size()};
            const std::size_t sizes[3] = {static_cast<std::size_t>(f.underflowEntrySize), 2, 4};
            // Searches from the last table back, because just the last one with entries has
            // padding that ends the file; padding between tables is needed to find the next one.
            for (int t = 2; t >= 0; --t)
                if (entries[t] > 0) {
                    // Tables are padded to a multiple of 16 bytes. One 4-byte entry rounds up to
                    // (4 + 15) / 16 * 16 = 16, which leaves 12 bytes of padding.
                    lastPadding = (entries[t] * sizes[t] + 15) / 16 * 16 - entries[t] * sizes[t];
                    break;
                }
        }
        for (std::size_t n : lengths) {
            kt_test::writeFile(path, std::vector<unsigned char>(bytes.begin(), bytes.begin() + n));
            ReadResult r = readFrame(path);
            // A cut inside the final padding loses no data and must still read; a shorter file
            // must fail. FORMAT 86 frames have lastPadding 0, so each of their cuts must fail.
            EXPECT_EQ(r.ok, n >= bytes.size() - lastPadding) << "frame " << which << " cut at " << n;
        }
    }
}

TEST(BrukerFrmTables, DecodersStayInsideTheirBuffers) {
    // Records: a partial trailing record is not used; indices are checked.
    const std::string records = "      300      1      400      7   12";
    unsigned int pixels[2] = {0, 0};
    // A record is 16 characters, 9 for the value and 7 for the index. The first puts 300 at index
    // 1, the second names index 7 of a 2-pixel array and is skipped, and the last 5 characters are
    // no whole record.
    KT::frmApplyRecords86(reinterpret_cast<const unsigned char*>(records.data()), records.size(), pixels, 2);
    EXPECT_EQ(pixels[0], 0u);
    EXPECT_EQ(pixels[1], 300u);

    // The counts may exceed what the tables hold: only whole entries are used.
    const unsigned char under[3] = {9, 8, 7};
    const unsigned char over2[3] = {0x10, 0x27, 0xFF};
    KT::Frm100Tables t;
    t.underflowCount = 100;
    t.underflowEntrySize = 2;
    t.underflow = under;
    t.underflowBytes = sizeof under;
    t.overflow2 = over2;
    t.overflow2Bytes = sizeof over2;
    t.baseline = 1;
    unsigned int values[5] = {0, 0, 255, 255, 5};
    // Three bytes hold one whole 2-byte entry, low byte first. So the first 0 becomes 0x0809 and
    // the second just 0 + 1; the first 255 becomes 0x2710 + 1 = 10001 and the second 255 + 1 =
    // 256.
    KT::frmExpandTables100(t, values, 5);
    EXPECT_EQ(values[0], 0x0809u);
    EXPECT_EQ(values[1], 1u);
    EXPECT_EQ(values[2], 10001u);
    EXPECT_EQ(values[3], 256u);
    EXPECT_EQ(values[4], 6u);
}
