// kestshot run as a program on SMV frames in a private directory.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "jpeg_decode.h"
#include "test_support.h"
#include "tests/fixtures/cbf_writer.h"
#include "tests/fixtures/mar_writer.h"
#include "tests/fixtures/smv_writer.h"

namespace {

namespace fs = std::filesystem;

// Runs the built kestshot program through the shell and checks its exit status, its exact standard
// output and the files it leaves. Each run gets a fresh temporary directory, which a test fills
// with frames before kestshot() changes into it and starts the program. filesIn() then lists what
// is there, so both missing and unexpected pictures show up, and decodeJpeg() gives the size of
// the pictures. The status stays at -1000, which no exit status can equal, when the shell does not
// exit normally.
struct Outcome {
    int status = -1000;
    std::string out;
};

// Runs kestshot with the arguments (already quoted as needed) from inside
// dir, capturing its standard output.
Outcome kestshot(const kt_test::TempDir& dir, const std::string& arguments) {
    // The capture file lies beside the directory, not in it, so that filesIn() does not count it
    // among the program's results. It borrows the directory's unique name, which keeps the
    // captures of different directories apart.
    const std::string outFile = dir.str() + "/../" + fs::path(dir.str()).filename().string() + ".stdout";
    const std::string command = "cd '" + dir.str() + "' && '" KESTRANE_TOOLS_DIR "/kestshot' " + arguments + " > '" +
                                outFile + "' 2>/dev/null";
    Outcome run;
    const int raw = std::system(command.c_str());
    if (raw != -1 && WIFEXITED(raw)) run.status = WEXITSTATUS(raw);
    const std::vector<unsigned char> bytes = kt_test::readFile(outFile);
    run.out.assign(bytes.begin(), bytes.end());
    fs::remove(outFile);
    return run;
}

// Every file under dir, as paths relative to it.
std::set<std::string> filesIn(const kt_test::TempDir& dir) {
    std::set<std::string> names;
    // Directories are skipped and nested files keep their directory part, as in "run.1/frame". The
    // failure test relies on the skipping: it puts a directory where the thumbnail should go.
    for (const auto& entry : fs::recursive_directory_iterator(dir.str()))
        if (entry.is_regular_file()) names.insert(fs::relative(entry.path(), dir.str()).string());
    return names;
}

// Writes an SMV frame in which every seventh pixel, starting with the first, is 900, so the
// picture is not flat. The parent directory is made first, for names such as "run.1/frame"; for a
// plain name it exists already and nothing happens.
void writeFrame(const kt_test::TempDir& dir, const std::string& name, int width = 40, int height = 30) {
    kt_fixtures::SmvFrame frame = kt_fixtures::adscFrame(width, height, 100);
    for (std::size_t i = 0; i < frame.pixels.size(); i += 7) frame.pixels[i] = 900;
    fs::create_directories(fs::path(dir.path(name)).parent_path());
    kt_fixtures::writeSmv(dir.path(name), frame);
}

// Compared with the whole output, so it has to match the program's printf calls character for
// character, including the space before the last newline.
const char* const kUsage =
    "Wrong Number of arguments!\n\n"
    "Usage is  'kestshot [-thumbnail] <filename>' \n";

TEST(Kestshot, WrongArgumentCountPrintsUsage) {
    kt_test::TempDir dir;
    writeFrame(dir, "frame.img");
    // With the program name these make argc 1 and 4, on either side of the accepted 2 and 3. The
    // frame exists, so the file check below shows that the count is refused before any picture is
    // made.
    for (const char* arguments : {"", "-thumbnail frame.img extra"}) {
        Outcome run = kestshot(dir, arguments);
        EXPECT_EQ(run.status, 255) << arguments;  // -1 as the shell sees it
        EXPECT_EQ(run.out, kUsage) << arguments;
        EXPECT_EQ(filesIn(dir), (std::set<std::string>{"frame.img"})) << arguments;
    }
}

TEST(Kestshot, PicturesAreNamedAfterTheFrame) {
    struct Case {
        const char* frame;
        const char* arguments;
        std::set<std::string> pictures;
    };
    // The pictures follow from the name up to its last '.': "frame.0001.img" keeps "frame.0001",
    // and "frame" stays whole. "run.1/frame" is cut to "run", so its picture lands in the top
    // directory and not in run.1. The "-x" row gives the same pictures as "-thumbnail" because two
    // arguments ask for the thumbnail whatever the first one says.
    const Case cases[] = {
        {"frame.img", "frame.img", {"frame.jpg"}},
        {"frame.img", "-thumbnail frame.img", {"frame_thb.jpg", "frame.jpg"}},
        {"frame.img", "-x frame.img", {"frame_thb.jpg", "frame.jpg"}},
        {"frame.0001.img", "frame.0001.img", {"frame.0001.jpg"}},
        {"frame", "frame", {"frame.jpg"}},
        // The last '.' is searched in the whole name, directory part included.
        {"run.1/frame", "run.1/frame", {"run.jpg"}},
    };
    for (const Case& c : cases) {
        kt_test::TempDir dir;
        writeFrame(dir, c.frame);
        Outcome run = kestshot(dir, c.arguments);
        EXPECT_EQ(run.status, 0) << c.arguments;
        EXPECT_EQ(run.out, "") << c.arguments;
        std::set<std::string> expected = c.pictures;
        // The frame itself has to survive the run, and filesIn() lists it along with the pictures.
        expected.insert(c.frame);
        EXPECT_EQ(filesIn(dir), expected) << c.arguments;
        for (const std::string& picture : c.pictures) {
            kt_test::DecodedJpeg decoded = kt_test::decodeJpeg(dir.path(picture));
            EXPECT_TRUE(decoded.ok) << picture;
            // Only the full picture's size is checked here. A height of 30 gives the thumbnail
            // factor 0, and the reduced sizes have a test of their own.
            if (picture.find("_thb") == std::string::npos) {
                EXPECT_EQ(decoded.width, 40) << picture;
                EXPECT_EQ(decoded.height, 30) << picture;
            }
        }
    }
}

TEST(Kestshot, ThumbnailIsReducedByTheHeightOver400) {
    struct Case {
        int height;
        int thumbWidth, thumbHeight;
    };
    // Factors 1, 2 (an exact half rounds down), 3 and 8; width 40.
    const Case cases[] = {{500, 40, 500}, {1000, 20, 500}, {1001, 13, 333}, {3072, 5, 384}};
    for (const Case& c : cases) {
        kt_test::TempDir dir;
        writeFrame(dir, "frame.img", 40, c.height);
        Outcome run = kestshot(dir, "-thumbnail frame.img");
        // A failed run ends the test here, before the decoding of pictures that may not exist.
        ASSERT_EQ(run.status, 0) << c.height;
        kt_test::DecodedJpeg thumb = kt_test::decodeJpeg(dir.path("frame_thb.jpg"));
        kt_test::DecodedJpeg full = kt_test::decodeJpeg(dir.path("frame.jpg"));
        EXPECT_EQ(thumb.width, c.thumbWidth) << c.height;
        EXPECT_EQ(thumb.height, c.thumbHeight) << c.height;
        // The full picture is written from the same frame object after the thumbnail, so this also
        // shows that the reduction does not carry over to it.
        EXPECT_EQ(full.width, 40) << c.height;
        EXPECT_EQ(full.height, c.height) << c.height;
    }
}

TEST(Kestshot, ReadsCbfFramesWithoutLoadingCBFlibAtStart) {
    // The programs carry CBFlib themselves: a run loads none of the shared
    // CBFlib's dependencies, and still converts mini-CBF and full CBF frames.
    for (const char* program : {"kestshot", "kestspots"}) {
        const std::string list = std::string("ldd '" KESTRANE_TOOLS_DIR "/") + program + "'";
        std::FILE* ldd = popen(list.c_str(), "r");
        ASSERT_NE(ldd, nullptr);
        std::string libraries;
        // A line longer than the buffer arrives in pieces, but they are appended in order, so a
        // library name cut in two is whole again in the text searched.
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, ldd)) libraries += buffer;
        pclose(ldd);
        // popen succeeds even when the command it starts fails, and the two searches below would
        // then pass on empty text. Finding libc first proves that ldd really listed the program's
        // libraries.
        EXPECT_NE(libraries.find("libc.so"), std::string::npos) << program;
        EXPECT_EQ(libraries.find("libcbf"), std::string::npos) << program << "\n" << libraries;
        EXPECT_EQ(libraries.find("libhdf5"), std::string::npos) << program << "\n" << libraries;
    }
    kt_test::TempDir dir;
    kt_fixtures::writeMiniCbf(dir.path("mini.cbf"), kt_fixtures::pilatusFrame(40, 30));
    kt_fixtures::writeFullCbf(dir.path("full.cbf"), kt_fixtures::fullCbfFrame(40, 30));
    for (const char* frame : {"mini", "full"}) {
        Outcome run = kestshot(dir, std::string(frame) + ".cbf");
        ASSERT_EQ(run.status, 0) << frame << ": " << run.out;
        kt_test::DecodedJpeg picture = kt_test::decodeJpeg(dir.path(std::string(frame) + ".jpg"));
        EXPECT_EQ(picture.width, 40) << frame;
        EXPECT_EQ(picture.height, 30) << frame;
    }
}

TEST(Kestshot, LibraryFailureStopsWithStatusOne) {
    struct Case {
        const char* what;
        const char* arguments;
        std::string out;
    };
    // The texts are compared whole, with the space before each newline. An exception prints its
    // line when it is made, so a failure that passes through two exceptions leaves two lines.
    const Case cases[] = {
        {"missing file", "-thumbnail missing.img", "Exception: guessFormat had an error opening file: missing.img \n"},
        // The MAR reader, which takes every file of no known format, says why
        // it refuses the file before the dispatch reports the format.
        {"unknown format", "-thumbnail unknown.img",
         "Exception: unknown.img, not a proper MAR image \nException: unknown image format \n"},
        // A mar345 header with no packed image after it: no picture of zeros.
        {"no pixels", "nopixels.mar2300",
         "Exception: no packed image in nopixels.mar2300 \nException: unknown image format \n"},
        // The thumbnail cannot be written: the full picture is not tried.
        {"thumbnail fails", "-thumbnail frame.img", "Exception: error opening output file \n"},
    };
    // Cutting the bytes at 4096 keeps the header and drops the packed image.
    std::vector<unsigned char> noPixels = kt_fixtures::mar345Bytes(kt_fixtures::mar345Frame(40, 40));
    noPixels.resize(4096);
    for (const Case& c : cases) {
        kt_test::TempDir dir;
        writeFrame(dir, "frame.img");
        // The length is given because the text holds a zero byte; without it the string would end
        // after "MM".
        kt_test::writeFile(dir.path("unknown.img"), std::string("MM\0*not a frame at all", 22));
        kt_test::writeFile(dir.path("nopixels.mar2300"), noPixels);
        fs::create_directory(dir.path("frame_thb.jpg"));  // a directory where the thumbnail goes
        Outcome run = kestshot(dir, c.arguments);
        EXPECT_EQ(run.status, 1) << c.what;
        EXPECT_EQ(run.out, c.out) << c.what;
        // The directory named frame_thb.jpg is no regular file and so is not listed. In the last
        // case the missing frame.jpg shows that the program stopped at the thumbnail, which it
        // writes first.
        EXPECT_EQ(filesIn(dir), (std::set<std::string>{"frame.img", "unknown.img", "nopixels.mar2300"})) << c.what;
    }
}

}  // namespace
