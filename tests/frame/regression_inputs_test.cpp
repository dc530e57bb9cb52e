// Inputs that once made a reader fail badly (kept under fuzz/regressions/):
// each must now load or end in the library's exception.  A folder in which
// none is found fails too: a moved or emptied folder must not pass unseen.
#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"

TEST(RegressionInputs, EveryKeptInputLoadsOrThrows) {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(KESTRANE_SOURCE_DIR) / "fuzz" / "regressions";
    ASSERT_TRUE(fs::is_directory(root)) << root;
    int replayed = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || entry.path().filename().string()[0] == '.') continue;
        const std::string path = entry.path().string();
        try {
            KT::Kestrane frame(path.c_str());
        } catch (KT::KestraneException&) {
        }
        try {
            KT::Kestrane frame;
            frame.loadHeader(path.c_str());
        } catch (KT::KestraneException&) {
        }
        ++replayed;
    }
    EXPECT_GT(replayed, 0) << "no inputs found under " << root;
}
