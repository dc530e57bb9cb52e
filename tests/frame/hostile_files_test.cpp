// Cut and corrupted frames of every format: each variant loads (where the
// reader takes what it finds) or ends in the library's exception; never a
// crash, a hang, another exception or a read past a buffer (the tests run
// under AddressSanitizer in CI).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <functional>

#include "test_support.h"
#include "tests/fixtures/bruker_writer.h"
#include "tests/fixtures/cbf_writer.h"
#include "tests/fixtures/mar_writer.h"
#include "tests/fixtures/oxford_writer.h"
#include "tests/fixtures/raxis_writer.h"
#include "tests/fixtures/smv_writer.h"

namespace {

struct Sample {
    std::string name;
    std::string fileName;  // some readers look at the name
    std::vector<unsigned char> bytes;
    // Positions worth corrupting: size, count and offset fields of the header.
    std::vector<std::size_t> fields;
};

std::vector<std::size_t> positionsOf(const std::vector<unsigned char>& bytes, const std::string& text) {
    std::vector<std::size_t> at;
    std::string all(bytes.begin(), bytes.end());
    for (std::size_t p = all.find(text); p != std::string::npos; p = all.find(text, p + 1))
        for (std::size_t i = 0; i < text.size() + 24 && p + i < bytes.size(); ++i) at.push_back(p + i);
    return at;
}

std::vector<Sample> samples() {
    std::vector<Sample> all;
    {
        kt_fixtures::SmvFrame f = kt_fixtures::adscFrame(12, 10, 300);
        auto bytes = kt_fixtures::smvBytes(f);
        std::vector<std::size_t> fields;
        for (const char* key : {"HEADER_BYTES", "SIZE1", "SIZE2", "BYTE_ORDER"})
            for (std::size_t p : positionsOf(bytes, key)) fields.push_back(p);
        all.push_back({"adsc", "frame.img", bytes, fields});
    }
    {
        auto bytes = kt_fixtures::smvBytes(kt_fixtures::rigakuSmvFrame(12, 10, true));
        std::vector<std::size_t> fields;
        for (const char* key : {"HEADER_BYTES", "SIZE1", "SIZE2", "CCD_GONIO", "ROTATION"})
            for (std::size_t p : positionsOf(bytes, key)) fields.push_back(p);
        all.push_back({"saturn", "frame.img", bytes, fields});
    }
    {
        std::vector<std::size_t> fields;
        for (std::size_t p = 760; p < 1000; ++p) fields.push_back(p);  // sizes, records, axes
        all.push_back({"raxis", "frame.osc", kt_fixtures::raxisBytes(kt_fixtures::raxisFrame(12, 10)), fields});
    }
    {
        kt_fixtures::OxfordFrame f = kt_fixtures::oxfordFrame(12, 10);
        auto bytes = kt_fixtures::oxfordBytes(f);
        std::vector<std::size_t> fields;
        for (std::size_t p = 0; p < 256; ++p) fields.push_back(p);  // the ASCII sizes and table counts
        all.push_back({"oxford", "frame.img", bytes, fields});
        f.compression = "NO";
        all.push_back({"oxford-raw", "frame.img", kt_fixtures::oxfordBytes(f), fields});
    }
    {
        kt_fixtures::BrukerFrame f86 = kt_fixtures::brukerFrame(86, 10, 12, 1);
        for (std::size_t i = 0; i < f86.stored.size(); ++i) f86.stored[i] = static_cast<std::uint32_t>(i % 200);
        f86.stored[5] = 255;
        f86.records = {{300, 5}, {70000, 7}};
        kt_fixtures::BrukerFrame f100 = kt_fixtures::brukerFrame(100, 10, 12, 1);
        for (std::size_t i = 0; i < f100.stored.size(); ++i) f100.stored[i] = static_cast<std::uint32_t>(i % 200);
        f100.stored[3] = 255;
        f100.overflow2 = {1064};
        f100.underflowCount = 1;
        f100.stored[4] = 0;
        f100.underflow = {3};
        for (const auto* f : {&f86, &f100}) {
            auto bytes = kt_fixtures::brukerBytes(*f);
            std::vector<std::size_t> fields;
            for (const char* key : {"FORMAT", "VERSION", "NOVERFL", "NPIXELB", "NROWS", "NCOLS", "LINEAR", "HDRBLKS"})
                for (std::size_t p : positionsOf(bytes, key)) fields.push_back(p);
            for (std::size_t p = 7680; p < bytes.size(); p += 3) fields.push_back(p);  // data and tables
            all.push_back({"bruker" + std::to_string(f->layout), "frame.sfrm", bytes, fields});
        }
    }
    {
        std::vector<std::int64_t> pixels(12 * 10);
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::int64_t>(i * 7919 % 70001);
        kt_fixtures::Mar345Frame mar345 = kt_fixtures::mar345Frame(12, 10);
        mar345.pixels = pixels;
        std::vector<std::size_t> headerWords;
        for (std::size_t p = 0; p < 128; ++p) headerWords.push_back(p);  // the binary block
        all.push_back({"mar345", "frame.mar2300", kt_fixtures::mar345Bytes(mar345), headerWords});
        kt_fixtures::OldMarFrame old = kt_fixtures::oldMarFrame(12, 12);
        old.pixels.assign(pixels.begin(), pixels.end());
        old.pixels.resize(144, 5);
        std::vector<std::size_t> oldWords;
        for (std::size_t p = 0; p < 124; ++p) oldWords.push_back(p);
        all.push_back({"oldmar", "frame.pck", kt_fixtures::oldMarBytes(old), oldWords});
        kt_fixtures::MarCcdFrame ccd = kt_fixtures::marCcdFrame(12, 10);
        std::vector<std::size_t> ccdWords;
        for (std::size_t p = 1024; p < 1200; ++p) ccdWords.push_back(p);  // byte order and sizes
        all.push_back({"marccd", "frame.mccd", kt_fixtures::marCcdBytes(ccd), ccdWords});
    }
    {
        auto bytes = kt_fixtures::miniCbfBytes(kt_fixtures::pilatusFrame(12, 10));
        std::vector<std::size_t> fields;
        for (const char* key : {"Pixel_size", "X-Binary-Size", "Fastest-Dimension", "Second-Dimension",
                                "X-Binary-Number-of-Elements", "conversions", "--CIF-BINARY"})
            for (std::size_t p : positionsOf(bytes, key)) fields.push_back(p);
        all.push_back({"minicbf", "frame.cbf", bytes, fields});

        kt_test::TempDir scratch;
        kt_fixtures::writeFullCbf(scratch.path("full.cbf"), kt_fixtures::fullCbfFrame(12, 10));
        auto full = kt_test::readFile(scratch.path("full.cbf"));
        std::vector<std::size_t> fullFields;
        for (const char* key : {"_array_structure_list", "X-Binary-Size", "Fastest-Dimension", "Number-of-Elements"})
            for (std::size_t p : positionsOf(full, key)) fullFields.push_back(p);
        all.push_back({"fullcbf", "frame.cbf", full, fullFields});
    }
    // ---- samples: further formats
    return all;
}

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
    for (const Sample& s : samples()) {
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
    for (const Sample& s : samples()) {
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
