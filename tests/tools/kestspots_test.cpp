// The kestspots program: spot reports, histograms and command-line errors.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/analysis/spot_frames.h"
#include "tests/fixtures/mar_writer.h"
#include "tests/fixtures/smv_writer.h"
#include "tests/test_support.h"

using kt_test::loneScore;

namespace {

// Runs the built kestspots program on a synthetic frame and compares its exit status and standard
// output with texts worked out here. The fixture writes spots.img with four lone bright pixels,
// and report() rebuilds the expected peak list from the same table with loneScore(), so frame and
// expectation change together. The tests cover peak lists, histograms, refused command lines and
// frames that cannot be read.
struct Outcome {
    int status;
    std::string out;
};

// Runs the built program in the directory with the given argument words
// (none of which needs quoting) and collects its standard output.
Outcome kestspots(const kt_test::TempDir& dir, const std::string& args) {
    // Both streams go to files in the test's own directory. The shell empties out.txt at each
    // start, so a run in a loop sees only its own output.
    const std::string command =
        "cd '" + dir.str() + "' && '" KESTRANE_TOOLS_DIR "/kestspots' " + args + " > out.txt 2> err.txt";
    const int raw = std::system(command.c_str());
    const auto bytes = kt_test::readFile(dir.path("out.txt"));
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1000, std::string(bytes.begin(), bytes.end())};
}

// Lone pixels above a background of 100, strongest first: scores of about
// 160, 95, 82 and 20.
struct Spot {
    // The signal is what the pixel holds above the background: 30000 is stored as 30100. The sum
    // has to fit in 16 bits.
    int col, row;
    unsigned signal;
};
// The order matters: report() numbers the spots as they stand here, and the program's list has to
// come out the same, strongest first.
const Spot kSpots[] = {{75, 75, 30000}, {30, 72, 12605}, {51, 51, 10000}, {72, 24, 1628}};

class Kestspots : public ::testing::Test {
protected:
    void SetUp() override {
        auto frame = kt_fixtures::adscFrame(100, 100, 100);
        for (const Spot& s : kSpots) frame.pixels[s.row * 100 + s.col] = static_cast<std::uint16_t>(100 + s.signal);
        kt_fixtures::writeSmv(dir.path("spots.img"), frame);
    }

    // The report of the spots scoring above `threshold`.
    static std::string report(float threshold) {
        std::vector<std::string> lines;
        for (const Spot& s : kSpots) {
            const float score = loneScore(100, s.signal);
            // A score equal to the threshold is left out. Numbering follows the lines kept so far,
            // so the peaks count from 1 without gaps.
            if (score <= threshold) continue;
            char line[200];
            // Column 75 gives x = 7.68 - 95.5 = -87.82. The arithmetic stays in float because the
            // text is compared to six decimals, and floats of this size are about 0.000008 apart,
            // so the rounding shows.
            std::snprintf(line, sizeof line, "Peak %zu = x:%f  y:%f  phi:%f  intensity:%f\n", lines.size() + 1,
                          0.1024f * s.col - 95.5f, 0.1024f * s.row - 96.5f, 10.5f, score);
            lines.push_back(line);
        }
        std::string text = "Searching for peaks...\nDone!\n " + std::to_string(lines.size()) + " peaks found\n\n";
        for (const std::string& line : lines) text += line;
        return text;
    }

    // googletest builds a new fixture for each test, so each has its own directory, removed when
    // the test ends.
    kt_test::TempDir dir;
};

const std::string kWrongNumber =
    "Wrong Number of arguments!\n\n"
    "Usage is  'kestspots [-th <intensity_threshold>] <filename>' \n"
    "   or     'kestspots [-hist <min> <max> <width>] <filename>' \n";
const std::string kUnknown =
    "Unknown keyword!\n\n"
    "Usage is  'kestspots [-th <intensity_threshold>] <filename>' \n";

// All four spots score about 20 or more, so the thresholds 1, 2 and 3.5 expect four peaks, while
// 90 keeps two. "none" has no leading number and reads as 0, hence the same report as "-th 0".
// "extra words" brings argc to 6, an accepted count, and is ignored.
TEST_F(Kestspots, PeakReports) {
    struct Case {
        const char* args;
        float threshold;
    } cases[] = {
        {"spots.img", 2.0f},         {"-th -1 spots.img", 2.0f}, {"-th 3.5 spots.img extra words", 3.5f},
        {"-th 90 spots.img", 90.0f}, {"-th 0 spots.img", 1.0f},  {"-th none spots.img", 1.0f},
    };
    for (const Case& c : cases) {
        Outcome run = kestspots(dir, c.args);
        EXPECT_EQ(run.status, 0) << c.args;
        EXPECT_EQ(run.out, report(c.threshold)) << c.args;
    }
    // Guards the table itself: should a third spot ever score above 90, the "-th 90" row would no
    // longer test what it is meant to.
    EXPECT_EQ(report(90.0f).find("Peak 3"), std::string::npos) << "the fixture scores as intended";
}

// For "0 100 30" there are (100 + 29) / 30 = 4 bins; 20, 82 and 95 fall in bins 0, 2 and 3, and
// 160 is above max and dropped. A min of 50 removes the score of 20 from the search, but the bins
// still start at 0. With max at 0 or below there are no bins, so even a width of 0 is accepted.
TEST_F(Kestspots, Histograms) {
    struct Case {
        const char* args;
        std::string lines;
    } cases[] = {
        {"-hist 0 100 30 spots.img", "0 -> 30 : 1\n30 -> 60 : 0\n60 -> 90 : 1\n90 -> 120 : 1\n"},
        {"-hist 50 100 30 spots.img", "0 -> 30 : 0\n30 -> 60 : 0\n60 -> 90 : 1\n90 -> 120 : 1\n"},
        {"-hist 0 200 100 spots.img", "0 -> 100 : 3\n100 -> 200 : 1\n"},
        {"-hist 0 90 45 spots.img", "0 -> 45 : 1\n45 -> 90 : 1\n"},
        {"-hist 0 0 10 spots.img", ""},
        // The upper bound of the top bin lies beyond the range of int.
        {"-hist 0 2147483647 1073741824 spots.img", "0 -> 1073741824 : 4\n1073741824 -> 2147483648 : 0\n"},
        {"-hist 0 -5 0 spots.img", ""},
    };
    for (const Case& c : cases) {
        Outcome run = kestspots(dir, c.args);
        EXPECT_EQ(run.status, 0) << c.args;
        EXPECT_EQ(run.out, "Searching for peaks...\nDone!\n" + c.lines) << c.args;
    }
}

TEST_F(Kestspots, CommandLineErrors) {
    // A bad width prints the usage alone, with no heading line before it.
    const std::string usage =
        "Usage is  'kestspots [-th <intensity_threshold>] <filename>' \n"
        "   or     'kestspots [-hist <min> <max> <width>] <filename>' \n";
    // The count is checked first, then the keyword, then the width. Keywords match as whole words,
    // so "-t" and "-thx" are unknown. "-hist 0 100" has an accepted count of words and is refused
    // only once the keyword is known.
    struct Case {
        const char* args;
        std::string out;
    } cases[] = {
        {"", kWrongNumber},
        {"-th 5", kWrongNumber},
        {"-th 5 spots.img extra", kWrongNumber},
        {"-x 5 spots.img", kUnknown},
        {"-thx 5 spots.img", kUnknown},
        {"-t 5 spots.img", kUnknown},
        {"-histo 1 2 3 spots.img", kUnknown},
        {"-hist 0 100", kWrongNumber},
        {"-hist 0 100 0 spots.img", usage},
        {"-hist 0 100 -10 spots.img", usage},
    };
    for (const Case& c : cases) {
        Outcome run = kestspots(dir, c.args);
        EXPECT_EQ(run.status, 255) << c.args;
        EXPECT_EQ(run.out, c.out) << c.args;
    }
}

TEST_F(Kestspots, LibraryFailureStopsWithStatusOne) {
    kt_test::writeFile(dir.path("short.img"), std::string("{\nHEADER_BYTES=512;\n"));
    // A mar345 header with no packed image after it: no search over zeros.
    std::vector<unsigned char> noPixels = kt_fixtures::mar345Bytes(kt_fixtures::mar345Frame(40, 40));
    noPixels.resize(4096);
    kt_test::writeFile(dir.path("nopixels.mar2300"), noPixels);
    for (const char* args : {"missing.img", "-th 3 short.img", "-hist 0 100 30 missing.img", "nopixels.mar2300",
                             "-hist 0 100 30 nopixels.mar2300"}) {
        Outcome run = kestspots(dir, args);
        EXPECT_EQ(run.status, 1) << args;
        // rfind from position 0 tests how the output begins. The message comes before "Searching
        // for peaks...", so the failure happened while the frame was being opened, ahead of any
        // search.
        EXPECT_EQ(run.out.rfind("Exception: ", 0), 0u) << args << ": " << run.out;
        EXPECT_EQ(run.out.find("Done!"), std::string::npos) << args;
    }
}

}  // namespace
