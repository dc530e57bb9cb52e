// Format detection from the first bytes, and what the dispatch reports.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "frame/format_table.h"
#include "test_support.h"
#include "tests/fixtures/format_samples.h"
#include "tests/fixtures/smv_writer.h"

using KT::Kestrane;
using kt_test::TempDir;
using kt_test::thrownMessage;

TEST(GuessFormat, MagicTable) {
    const struct {
        std::string bytes;
        const char* format;
    } cases[] = {
        {"II*x", "mar"},          {"MM*x", "unknown"},    {"{\nAB", "adsc"},       {"\n{AB", "adsc"},
        {"{\rAB", "unknown"},     {"R-AXIS", "raxis"},     {"RAXIS", "raxis"},      {"RAXE", "unknown"},
        {"###C", "cbf"},          {"##_C", "unknown"},     {"FORMAT", "bruker"},    {"FORX", "unknown"},
        {"OD SAPPHIRE", "oxford"}, {"ODX ", "unknown"},    {std::string("\0\0\0\0", 4), "unknown"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        std::string path = dir.path("frame");
        kt_test::writeFile(path, c.bytes);
        EXPECT_EQ(KT::guessFormat(path), c.format) << c.bytes;
    }
}

TEST(GuessFormat, ShortAndMissingFiles) {
    TempDir dir;
    for (std::string bytes : {"", "I", "II", "{\n{"}) {
        std::string path = dir.path("short");
        kt_test::writeFile(path, bytes);
        EXPECT_EQ(thrownMessage([&] { KT::guessFormat(path); }), "guessFormat had an error reading file: " + path);
    }
    std::string missing = dir.path("missing");
    EXPECT_EQ(thrownMessage([&] { KT::guessFormat(missing); }), "guessFormat had an error opening file: " + missing);
}

TEST(Dispatch, UnrecognisedFileIsUnknownImageFormat) {
    TempDir dir;
    std::string path = dir.path("junk.img");
    kt_test::writeFile(path, std::string(64, 'x'));
    Kestrane k;
    EXPECT_EQ(thrownMessage([&] { k.load(path.c_str()); }), "unknown image format");
    EXPECT_STREQ(k.getFormat(), "unknown");
    EXPECT_STREQ(k.getFilename(), path.c_str());
    EXPECT_EQ(thrownMessage([&] { k.loadHeader(path.c_str()); }), "unknown image format");
}

TEST(Dispatch, MissingFileLeavesFormatButStoresName) {
    TempDir dir;
    std::string path = dir.path("none.img");
    Kestrane k;
    EXPECT_EQ(thrownMessage([&] { k.load(path.c_str()); }), "guessFormat had an error opening file: " + path);
    EXPECT_STREQ(k.getFilename(), path.c_str());
    EXPECT_STREQ(k.getFormat(), "");
    EXPECT_EQ(thrownMessage([&] { Kestrane built(path.c_str()); }), "guessFormat had an error opening file: " + path);
}

// A FIFO is read once by a writer's data: opening it a second time waits for
// a writer that never comes.  Files that are not regular are refused as
// unopenable, before anything waits.  The loads run in a child process that
// an alarm ends, so that a load which blocks fails the test, not hangs it.
TEST(Dispatch, FilesThatAreNotRegularAreRefusedAtOnce) {
    TempDir dir;
    const std::string fifo = dir.path("frame.img");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<unsigned char> frame = kt_fixtures::smvBytes(kt_fixtures::adscFrame(4, 4));

    auto loads = [&] {
        alarm(20);
        std::string failures;
        auto refused = [&](const std::string& path, const std::string& what) {
            const std::string expected = "guessFormat had an error opening file: " + path;
            Kestrane k;
            const std::string got[] = {thrownMessage([&] { KT::guessFormat(path); }),
                                       thrownMessage([&] { k.load(path.c_str()); }),
                                       thrownMessage([&] { k.loadHeader(path.c_str()); })};
            for (const std::string& message : got)
                if (message != expected) failures += what + ": " + message + "\n";
            // A reader called on its own refuses it too.
            KT::Kestrane reader;
            KT::KestraneTestAccess::filename(reader) = path;
            const std::string own = thrownMessage([&] { reader.loadMarHeader(); });
            if (own != "Error opening file :" + path) failures += what + ", the reader: " + own + "\n";
        };
        refused(fifo, "FIFO without a writer");
        // A writer holds it open, with a whole frame waiting in it.
        const int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
        if (writer < 0 || write(writer, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size()))
            failures += "the writer could not write the frame\n";
        refused(fifo, "FIFO with a frame in it");
        if (writer >= 0) close(writer);
        refused(dir.str(), "directory");
        refused("/dev/null", "device");
        std::fputs(failures.c_str(), stderr);
        std::fflush(stdout);
        std::_Exit(failures.empty() ? 0 : 1);
    };
    EXPECT_EXIT(loads(), ::testing::ExitedWithCode(0), "^$");
}

TEST(Dispatch, CompressedImagesAreNotSupported) {
    TempDir dir;
    kt_fixtures::writeSmv(dir.path("x.hdr"), kt_fixtures::adscFrame(4, 4));
    Kestrane k;
    std::string name = dir.path("x");
    EXPECT_EQ(thrownMessage([&] { k.loadCompressed(name); }), "Jpeg2000 support not included");
    EXPECT_EQ(k.getWidth(), 4);  // the header stays loaded
    EXPECT_STREQ(k.getFilename(), (name + ".hdr").c_str());
    EXPECT_EQ(thrownMessage([&] { k.loadCompressedImage(name); }), "Jpeg2000 support not included");
}

// Every row of the format table has a sample file that guessFormat gives to
// it, and every sample loads through the dispatch, header and pixels.
TEST(Dispatch, EveryFormatOfTheTableHasALoadingSample) {
    TempDir dir;
    const auto samples = kt_fixtures::formatSamples(8, 6);
    for (const KT::FormatReader& row : KT::formatTable()) {
        const bool sampled = std::any_of(samples.begin(), samples.end(),
                                         [&](const kt_fixtures::FormatSample& s) { return s.format == row.name; });
        EXPECT_TRUE(sampled) << row.name << " has no sample in tests/fixtures/format_samples.cpp";
    }
    for (const kt_fixtures::FormatSample& s : samples) {
        SCOPED_TRACE(s.name);
        const std::string path = dir.path(s.fileName);
        kt_test::writeFile(path, s.bytes);
        EXPECT_EQ(KT::guessFormat(path), s.format);
        Kestrane header;
        header.loadHeader(path.c_str());
        Kestrane frame(path.c_str());
        EXPECT_GT(frame.getWidth(), 0);
        EXPECT_EQ(frame.getWidth(), header.getWidth());
        EXPECT_EQ(frame.getImageCount(),
                  static_cast<std::uint64_t>(frame.getWidth()) * static_cast<std::uint64_t>(frame.getHeight()));
    }
}
