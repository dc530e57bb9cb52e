// Writes the seed corpora of the fuzz targets from the fixture writers:
//   make_fuzz_seeds <directory>
// makes <directory>/<target>/<seed> for every target.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tests/fixtures/cbf_writer.h"
#include "tests/fixtures/format_samples.h"
#include "tests/fixtures/mar_writer.h"
#include "tests/fixtures/oxford_writer.h"

namespace fs = std::filesystem;

namespace {

void writeSeed(const fs::path& dir, const std::string& name, const std::vector<unsigned char>& bytes) {
    fs::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Full CBF files with CIF text around and inside their binary section: text
// after it, lines of the text field before the MIME boundary and after the
// closing one, and the boundary's text where it opens no section (a
// comment, a value).  The screen in front of CBFlib must tell these apart.
std::vector<std::pair<std::string, std::string>> textAroundBinarySections(const std::string& cbf) {
    const std::string boundary = "--CIF-BINARY-FORMAT-SECTION--";
    const std::string eol = cbf.find("\r\n" + boundary) != std::string::npos ? "\r\n" : "\n";
    const std::size_t opening = cbf.find(eol + boundary + eol);
    const std::size_t closing = cbf.find(boundary + "--");
    if (opening == std::string::npos || closing == std::string::npos) return {};
    std::string inside = cbf;
    inside.insert(closing + boundary.size() + 2, eol + "after the data " + boundary);
    inside.insert(opening, eol + "before the boundary");
    const std::size_t firstLine = cbf.find('\n');
    std::string lookAlike = cbf;
    lookAlike.insert(firstLine == std::string::npos ? 0 : firstLine + 1 - eol.size(), " " + boundary);
    return {
        {"fullcbf-text-after-binary", cbf + eol + "data_more" + eol + "_more.item 'a b'" + eol + "loop_" + eol +
                                          "_more.x" + eol + "_more.y" + eol + "1 2" + eol + ";" + eol + "field" + eol +
                                          ";" + eol},
        {"fullcbf-text-inside-binary-field", inside},
        {"fullcbf-boundary-in-comment-and-value",
         lookAlike + eol + "_more.value '" + boundary + "'" + eol + "_more.field" + eol + ";" + eol + boundary +
             " and more" + eol + ";" + eol},
    };
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds <directory>\n");
        return 1;
    }
    const fs::path root = argv[1];
    // Every format's samples, for the targets that go through the dispatch.
    for (const kt_fixtures::FormatSample& seed : kt_fixtures::formatSamples(8, 6)) {
        std::vector<unsigned char> bytes = seed.bytes;
        // The older mar reader needs ".pck" in the name: the input's last
        // byte picks the scratch file's name in the whole-load targets.
        if (seed.fileName.find(".pck") != std::string::npos) bytes.push_back(kt_fuzz::pckSuffixByte);
        writeSeed(root / "fuzz_load", seed.name, bytes);
        writeSeed(root / "fuzz_load_header", seed.name, bytes);
        if (seed.name != "fullcbf") continue;
        for (const auto& variant : textAroundBinarySections(std::string(seed.bytes.begin(), seed.bytes.end()))) {
            const std::vector<unsigned char> text(variant.second.begin(), variant.second.end());
            writeSeed(root / "fuzz_load", variant.first, text);
            writeSeed(root / "fuzz_load_header", variant.first, text);
        }
    }
    // fuzz_oxford_differences: the two table counts and the pixel count
    // (16-bit little-endian each), the output's capacity less the pixel
    // count (a signed byte), then the data: a small frame and one long
    // enough for runs of sixteen and thirty-two pixels.
    for (int width : {8, 100}) {
        kt_fixtures::OxfordFrame f = kt_fixtures::oxfordFrame(width, 6);
        f.compress();
        const std::size_t pixels = f.differences.size();
        std::vector<unsigned char> bytes = {static_cast<unsigned char>(f.overflow16.size()),
                                            static_cast<unsigned char>(f.overflow16.size() >> 8),
                                            static_cast<unsigned char>(f.overflow32.size()),
                                            static_cast<unsigned char>(f.overflow32.size() >> 8),
                                            static_cast<unsigned char>(pixels),
                                            static_cast<unsigned char>(pixels >> 8),
                                            0};
        bytes.insert(bytes.end(), f.differences.begin(), f.differences.end());
        for (std::int16_t v : f.overflow16) {
            bytes.push_back(static_cast<unsigned char>(v & 0xFF));
            bytes.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
        }
        for (std::int32_t v : f.overflow32)
            for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<unsigned char>((v >> (8 * b)) & 0xFF));
        for (const char* target : {"fuzz_oxford_differences", "fuzz_oxford_differences_sse2"})
            writeSeed(root / target, "frame" + std::to_string(width), bytes);
    }
    {
        // fuzz_bruker_tables: a mode byte, the pixel count, then table bytes.
        std::vector<unsigned char> records = {0, 6, '0', '0', '0', '0', '0', '0', '3', '0', '0', '0', '0', '0', '0', '0', '0', '5'};
        writeSeed(root / "fuzz_bruker_tables", "records86", records);
        std::vector<unsigned char> tables = {1, 6, 1, 1, 4, 4, 3, 0, 0, 0, 0x28, 0x04, 0, 0, 0x10, 0x27, 0, 0};
        writeSeed(root / "fuzz_bruker_tables", "tables100", tables);
    }
    {
        // fuzz_packed: a mode byte (even: 16-bit, odd: 32-bit), X and Y, then the stream.
        std::vector<std::int64_t> pixels(8 * 6);
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::int64_t>(i * 7919 % 70001);
        for (bool sixteen : {true, false}) {
            std::vector<unsigned char> stream =
                kt_fixtures::packDifferences(kt_fixtures::packedDifferences(pixels, 8, 6, sixteen));
            std::vector<unsigned char> bytes = {static_cast<unsigned char>(sixteen ? 0 : 1), 8, 6};
            bytes.insert(bytes.end(), stream.begin(), stream.end());
            writeSeed(root / "fuzz_packed", sixteen ? "packed16" : "packed32", bytes);
        }
    }
    writeSeed(root / "fuzz_minicbf_header", "minicbf", kt_fixtures::miniCbfBytes(kt_fixtures::pilatusFrame(8, 6)));
    {
        // fuzz_byte_offset: a mode byte (sign, byte order word, count), then
        // a stream with differences of every width.
        const std::vector<std::int32_t> values = {0, 5, -3, 200, -200, 40000, -40000, 2147483647, -2147483647 - 1, 7, 7, -1};
        std::vector<unsigned char> stream = kt_fixtures::byteOffsetCompress(values);
        // An eight-byte difference, 2^40 + 3.
        const unsigned char wide[15] = {0x80, 0x00, 0x80, 0x00, 0x00, 0x00, 0x80, 3, 0, 0, 0, 0, 1, 0, 0};
        stream.insert(stream.end(), wide, wide + 15);
        for (unsigned char mode : {0, 1, 3, 5, 8 * 3}) {
            std::vector<unsigned char> bytes = {mode};
            bytes.insert(bytes.end(), stream.begin(), stream.end());
            writeSeed(root / "fuzz_byte_offset", "stream" + std::to_string(mode), bytes);
        }
    }
    // ---- seeds: decoder targets
    return 0;
}
