// Cut-outs written as binary PPM files in the current directory.
#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "memory_frames.h"
#include "test_support.h"

namespace {

using kt_analysis::WorkingDirectory;

// Lists the bare names in dir itself without descending, in no fixed order. That is enough here,
// since the caller only asks whether the list is empty.
std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    return names;
}

// "kesttmp", a number from 0 to 99, then the six characters that made it unique.
bool isCutOutName(const std::string& name) {
    // 7 letters, 1 or 2 digits and 6 trailing characters make 14 or 15 in all. Testing the length
    // first also keeps the unsigned size() - 6 below from wrapping round on a short name.
    if (name.size() < 14 || name.size() > 15 || name.compare(0, 7, "kesttmp") != 0) return false;
    // Covers index 7 alone for a 14-character name, and 7 and 8 for one of 15.
    for (std::size_t i = 7; i < name.size() - 6; ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
    for (std::size_t i = name.size() - 6; i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

// One getImage call and the exact file it must produce: header first, then grey expanded to three
// bytes per entry. The grey list therefore needs output width times output height entries, such as
// 64 for a 4 x 4 box at rate 2.
struct CutOutCase {
    const char* what;
    int width, height;
    std::vector<unsigned int> pixels;
    double rate;
    int x, y, boxW, boxH;
    std::string header;
    std::vector<unsigned char> grey;  // one grey level per output pixel
};

// GoogleTest finds this by argument-dependent lookup and prints the case's label in failure
// messages; without it the struct would be shown as raw bytes.
void PrintTo(const CutOutCase& c, std::ostream* out) { *out << c.what; }

class CutOutFileContent : public ::testing::TestWithParam<CutOutCase> {};

// The returned name is relative to the directory current during the call, so the file is read back
// through dir.path. The comparison covers the whole file, so a stray line feed or a missing byte
// fails too.
TEST_P(CutOutFileContent, HeaderWithoutLineFeedThenThreeEqualBytesPerPixel) {
    const CutOutCase& c = GetParam();
    kt_test::TempDir dir;
    auto frame = kt_analysis::frameOf(c.width, c.height, c.pixels);
    char* name = nullptr;
    {
        WorkingDirectory here(dir.str());
        name = frame->getImage(c.rate, c.x, c.y, c.boxW, c.boxH);
    }
    ASSERT_NE(name, nullptr);
    const std::string fileName = name;
    // The caller owns the returned array, so it is copied into a string first and then released
    // with delete[].
    delete[] name;
    EXPECT_TRUE(isCutOutName(fileName)) << fileName;
    EXPECT_LT(fileName.size(), 20u);

    std::vector<unsigned char> expected(c.header.begin(), c.header.end());
    for (unsigned char g : c.grey) expected.insert(expected.end(), {g, g, g});
    EXPECT_EQ(kt_test::readFile(dir.path(fileName)), expected);
}

// Each pixel equals its index, so a box read from the wrong offset gives different greys. Row 1 of
// the 3 x 2 frame holds 3, 4, 5: four times the mean is 16, 3 * 255 / 16 truncates to 47, and 255
// - 47 gives the expected 208.
std::vector<unsigned int> counting(int n) {
    std::vector<unsigned int> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = static_cast<unsigned int>(i);
    return v;
}

// A box of one value v (0 < v < 32768) maps to 63 and comes out as 255 - 63.
INSTANTIATE_TEST_SUITE_P(
    CutOut, CutOutFileContent,
    ::testing::Values(
        CutOutCase{"rate 1 keeps the size", 4, 4, std::vector<unsigned int>(16, 700), 1.0, 0, 0, 4, 4, "P6 4 4 255 ",
                   std::vector<unsigned char>(16, 192)},
        CutOutCase{"rate 2 enlarges", 4, 4, std::vector<unsigned int>(16, 700), 2.0, 0, 0, 4, 4, "P6 8 8 255 ",
                   std::vector<unsigned char>(64, 192)},
        CutOutCase{"rate 0.5 reduces", 4, 4, std::vector<unsigned int>(16, 700), 0.5, 0, 0, 4, 4, "P6 2 2 255 ",
                   std::vector<unsigned char>(4, 192)},
        CutOutCase{"rate 0.3 reduces by 3", 6, 6, std::vector<unsigned int>(36, 9), 0.3, 0, 0, 6, 6, "P6 2 2 255 ",
                   std::vector<unsigned char>(4, 192)},
        CutOutCase{"rate 2.9 enlarges by 2", 2, 1, {5, 5}, 2.9, 0, 0, 2, 1, "P6 4 2 255 ",
                   std::vector<unsigned char>(8, 192)},
        CutOutCase{"rate 0.7 keeps the size", 2, 1, {5, 5}, 0.7, 0, 0, 2, 1, "P6 2 1 255 ",
                   std::vector<unsigned char>(2, 192)},
        CutOutCase{"zeros are white", 4, 4, std::vector<unsigned int>(16, 0), 1.0, 0, 0, 4, 4, "P6 4 4 255 ",
                   std::vector<unsigned char>(16, 255)},
        // Rows are taken with the frame's width as the row length.
        CutOutCase{"row of a 3 x 2 frame", 3, 2, counting(6), 1.0, 0, 1, 3, 1, "P6 3 1 255 ", {208, 192, 176}},
        // Pixels 1, 2 / 5, 6 of a 4 x 2 frame, mean 3.5, scale 14.
        CutOutCase{"inner box", 4, 2, counting(8), 1.0, 1, 0, 2, 2, "P6 2 2 255 ", {255 - 18, 255 - 36, 255 - 91, 255 - 109}}),
    [](const ::testing::TestParamInfo<CutOutCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in a parameter name, so "rate
        // 0.5 reduces" becomes "rate_0_5_reduces". Labels must stay distinct after this
        // replacement.
        std::string name = info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(CutOut, TwoCutOutsInTheSameSecondGetTheirOwnFiles) {
    kt_test::TempDir dir;
    auto bright = kt_analysis::constantFrame(4, 4, 0);
    WorkingDirectory here(dir.str());
    char* first = bright->getImage(1.0, 0, 0, 4, 4);
    char* second = bright->getImage(2.0, 0, 0, 4, 4);
    // Compares the text of the names, as two separate arrays would differ as pointers anyway.
    EXPECT_STRNE(first, second);
    // "P6 4 4 255 " is 11 bytes, followed by 4 * 4 * 3 = 48; the doubled picture has 8 * 8 * 3 =
    // 192. Reading both after the second call shows that it did not overwrite the first file.
    EXPECT_EQ(kt_test::readFile(dir.path(first)).size(), 11u + 48u);
    EXPECT_EQ(kt_test::readFile(dir.path(second)).size(), 11u + 192u);
    struct stat info;
    ASSERT_EQ(stat(first, &info), 0);
    // The mask picks the group and other permission bits, all of which must be clear.
    EXPECT_EQ(info.st_mode & 077, 0u) << "created private to its owner";
    delete[] first;
    delete[] second;
}

TEST(CutOut, RefusedRequestsLeaveNoFile) {
    kt_test::TempDir dir;
    auto frame = kt_analysis::constantFrame(4, 4, 10);
    KT::Kestrane empty;
    // A width changed after the pixels were set: the buffer holds 4 x 4.
    auto widened = kt_analysis::constantFrame(4, 4, 10);
    // The frame now claims 8 x 4 = 32 pixels over a buffer of 16. Even the 1 x 1 box at the
    // origin, whose pixel exists, must be refused, so the frame's size counts as well as the
    // box's.
    widened->setWidth(8);
    // The frame pointers are borrowed from the objects above, which outlive the table. Among the
    // cases, x = 2147483647 plus a width of 2 would overflow an int, and rate 50000 would ask for
    // 200000 x 200000 pixels.
    struct Refusal {
        KT::Kestrane* frame;
        double rate;
        int x, y, w, h;
        const char* message;
    } refusals[] = {
        {&empty, 1.0, 0, 0, 1, 1, "NULL image"},
        {frame.get(), 0.0, 0, 0, 4, 4, "wrong size"},
        {frame.get(), -2.0, 0, 0, 4, 4, "wrong size"},
        {frame.get(), std::nan(""), 0, 0, 4, 4, "wrong size"},
        {frame.get(), HUGE_VAL, 0, 0, 4, 4, "wrong size"},
        {frame.get(), 1.0, -1, 0, 2, 2, "wrong size"},
        {frame.get(), 1.0, 0, -1, 2, 2, "wrong size"},
        {frame.get(), 1.0, 3, 0, 2, 2, "wrong size"},
        {frame.get(), 1.0, 0, 3, 2, 2, "wrong size"},
        {frame.get(), 1.0, 0, 0, 0, 4, "wrong size"},
        {frame.get(), 1.0, 0, 0, 4, -4, "wrong size"},
        {frame.get(), 1.0, 2147483647, 0, 2, 2, "wrong size"},
        {frame.get(), 1e12, 0, 0, 4, 4, "wrong size"},
        {frame.get(), 50000.0, 0, 0, 4, 4, "wrong size"},
        {widened.get(), 1.0, 0, 3, 8, 1, "wrong size"},
        {widened.get(), 1.0, 0, 0, 1, 1, "wrong size"},
        // The file is made before the scaling finds that nothing is left of
        // a box narrower than the reduction; it is removed again.
        {frame.get(), 0.3, 0, 0, 2, 2, "wrong image size"},
        {frame.get(), 1e-300, 0, 0, 4, 4, "wrong image size"},
    };
    WorkingDirectory here(dir.str());
    for (const Refusal& r : refusals) {
        // Six decimals are printed, so rate 1e-300 appears as 0.000000, just like the zero rate on
        // the same box; the expected message tells them apart.
        SCOPED_TRACE(std::to_string(r.rate) + " " + std::to_string(r.x) + "," + std::to_string(r.y) + " " +
                     std::to_string(r.w) + "x" + std::to_string(r.h));
        EXPECT_EQ(kt_test::thrownMessage([&] { r.frame->getImage(r.rate, r.x, r.y, r.w, r.h); }), r.message);
        // Checked after each call, so a leftover shows up at the case that made it; the cases
        // after it would then fail as well.
        EXPECT_TRUE(filesIn(dir.str()).empty());
    }
}

TEST(CutOut, DirectoryThatCannotTakeTheFileFailsCleanly) {
    kt_test::TempDir dir;
    const std::string gone = dir.path("gone");
    ASSERT_TRUE(std::filesystem::create_directory(gone));
    auto frame = kt_analysis::constantFrame(4, 4, 10);
    // The directory has to be entered before it is removed. The process then stands in a directory
    // with no path, where no new file can be created, and this holds even for a privileged user,
    // whom permission bits would not stop.
    WorkingDirectory here(gone);
    std::filesystem::remove(gone);
    // The request itself is valid, so the message must come from creating the file and not from
    // the size checks.
    EXPECT_EQ(kt_test::thrownMessage([&] { frame->getImage(1.0, 0, 0, 4, 4); }), "error creating image copy");
}

}  // namespace
