// Cut and corrupted frames of every format: each variant loads (where the
// reader takes what it finds) or ends in the library's exception; never a
// crash, a hang, another exception or a read past a buffer (the tests run
// under AddressSanitizer in CI).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <functional>

#include "test_support.h"
#include "tests/fixtures/format_samples.h"

namespace {

// Keeps standard error quiet while it lives: CBFlib reports every syntax
// error of a corrupted file there, thousands of lines over these tables.
class QuietStderr {
public:
    QuietStderr() : saved(dup(2)) {
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 2);
            close(null);
        }
    }
    ~QuietStderr() {
        if (saved >= 0) {
            dup2(saved, 2);
            close(saved);
        }
    }

private:
    int saved;
};

// Loads the file both ways; fails the test on anything but success or KT::KestraneException.
void loadBothWays(const std::string& path, const std::string& what) {
    for (bool headerOnly : {false, true}) {
        try {
            KT::Kestrane frame;
            if (headerOnly)
                frame.loadHeader(path.c_str());
            else
                frame.load(path.c_str());
            if (!headerOnly && frame.getWidth() > 0 && frame.getHeight() > 0) {
                // A loaded frame holds all its pixels.
                (void)frame.getPixelAt(frame.getWidth() - 1, frame.getHeight() - 1);
            }
        } catch (KT::KestraneException&) {
        } catch (std::exception& e) {
            ADD_FAILURE() << what << ": " << e.what();
        } catch (...) {
            ADD_FAILURE() << what << ": an exception of another type";
        }
    }
}

}  // namespace

TEST(HostileFiles, CutsAtManyLengths) {
    kt_test::TempDir dir;
    testing::internal::CaptureStdout();  // one exception line per variant
    QuietStderr quiet;
    for (const kt_fixtures::FormatSample& s : kt_fixtures::formatSamples(12, 10)) {
        const std::string path = dir.path(s.fileName);
        const std::size_t n = s.bytes.size();
        for (std::size_t length = 0; length < n; length += length < 1200 ? 1 : 1 + n / 300) {
            kt_test::writeFile(path, std::vector<unsigned char>(s.bytes.begin(), s.bytes.begin() + length));
            loadBothWays(path, s.name + " cut at " + std::to_string(length));
        }
    }
    testing::internal::GetCapturedStdout();
}

TEST(HostileFiles, CorruptedHeaderFields) {
    kt_test::TempDir dir;
    const unsigned char replacements[] = {0x00, 0xFF, 0x7F, 0x80, '9', '-', ' ', '\n'};
    testing::internal::CaptureStdout();
    QuietStderr quiet;
    for (const kt_fixtures::FormatSample& s : kt_fixtures::formatSamples(12, 10)) {
        const std::string path = dir.path(s.fileName);
        std::vector<std::size_t> positions = s.fields;
        for (std::size_t p = 0; p < s.bytes.size() && p < 8192; p += 97) positions.push_back(p);
        for (std::size_t p : positions) {
            if (p >= s.bytes.size()) continue;
            for (unsigned char value : replacements) {
                std::vector<unsigned char> bytes = s.bytes;
                bytes[p] = value;
                kt_test::writeFile(path, bytes);
                loadBothWays(path, s.name + " byte " + std::to_string(p) + " = " + std::to_string(value));
            }
        }
    }
    testing::internal::GetCapturedStdout();
}
