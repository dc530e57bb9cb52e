// Writes the seed corpora of the fuzz targets from the fixture writers:
//   make_fuzz_seeds <directory>
// makes <directory>/<target>/<seed> for every target.
#include <unistd.h>

#include <cstdio>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tests/fixtures/bruker_writer.h"
#include "tests/fixtures/cbf_writer.h"
#include "tests/fixtures/mar_writer.h"
#include "tests/fixtures/oxford_writer.h"
#include "tests/fixtures/raxis_writer.h"
#include "tests/fixtures/smv_writer.h"

namespace fs = std::filesystem;

namespace {

void writeSeed(const fs::path& dir, const std::string& name, const std::vector<unsigned char>& bytes) {
    fs::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Seeds of every format, for the targets that go through the dispatch.
std::vector<std::pair<std::string, std::vector<unsigned char>>> frameSeeds() {
    std::vector<std::pair<std::string, std::vector<unsigned char>>> seeds;
    kt_fixtures::SmvFrame adsc = kt_fixtures::adscFrame(8, 6, 100);
    seeds.emplace_back("adsc", kt_fixtures::smvBytes(adsc));
    adsc.set("BYTE_ORDER", "big_endian");
    adsc.set("PHI", "12");
    seeds.emplace_back("adsc-big-phi", kt_fixtures::smvBytes(adsc));
    seeds.emplace_back("saturn", kt_fixtures::smvBytes(kt_fixtures::rigakuSmvFrame(8, 6, true)));
    seeds.emplace_back("raxis-smv", kt_fixtures::smvBytes(kt_fixtures::rigakuSmvFrame(8, 6, false)));
    seeds.emplace_back("raxis", kt_fixtures::raxisBytes(kt_fixtures::raxisFrame(8, 6)));
    kt_fixtures::OxfordFrame oxford = kt_fixtures::oxfordFrame(8, 6);
    seeds.emplace_back("oxford", kt_fixtures::oxfordBytes(oxford));
    oxford.compression = "NO";
    seeds.emplace_back("oxford-raw", kt_fixtures::oxfordBytes(oxford));
    kt_fixtures::BrukerFrame bruker86 = kt_fixtures::brukerFrame(86, 6, 8, 1);
    bruker86.stored[5] = 255;
    bruker86.records = {{300, 5}};
    seeds.emplace_back("bruker86", kt_fixtures::brukerBytes(bruker86));
    kt_fixtures::BrukerFrame bruker100 = kt_fixtures::brukerFrame(100, 6, 8, 1);
    bruker100.stored[3] = 255;
    bruker100.overflow2 = {1064};
    bruker100.underflowCount = 1;
    bruker100.underflow = {3};
    seeds.emplace_back("bruker100", kt_fixtures::brukerBytes(bruker100));
    std::vector<std::int64_t> marPixels(8 * 6);
    for (std::size_t i = 0; i < marPixels.size(); ++i) marPixels[i] = static_cast<std::int64_t>(i * 7919 % 70001);
    kt_fixtures::Mar345Frame mar345 = kt_fixtures::mar345Frame(8, 6);
    mar345.pixels = marPixels;
    seeds.emplace_back("mar345", kt_fixtures::mar345Bytes(mar345));
    seeds.emplace_back("marccd", kt_fixtures::marCcdBytes(kt_fixtures::marCcdFrame(8, 6)));
    seeds.emplace_back("minicbf", kt_fixtures::miniCbfBytes(kt_fixtures::pilatusFrame(8, 6)));
    {
        // A full CBF is written through CBFlib, so it goes through a scratch file.
        const fs::path scratch = fs::temp_directory_path() / ("kestrane-seed-" + std::to_string(::getpid()) + ".cbf");
        kt_fixtures::writeFullCbf(scratch.string(), kt_fixtures::fullCbfFrame(8, 6));
        std::ifstream in(scratch, std::ios::binary);
        seeds.emplace_back("fullcbf", std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {}));
        fs::remove(scratch);
    }
    {
        // An older mar image is read as such only under a name holding ".pck":
        // the byte at its end picks that name in the whole-load targets.
        // The reader takes a first word of 100 to 5000 for its width; small
        // pixel values keep the packed section short.
        kt_fixtures::OldMarFrame old = kt_fixtures::oldMarFrame(100, 100);
        for (std::size_t i = 0; i < old.pixels.size(); ++i) old.pixels[i] = static_cast<std::int64_t>(i % 5);
        std::vector<unsigned char> bytes = kt_fixtures::oldMarBytes(old);
        bytes.push_back(kt_fuzz::pckSuffixByte);
        seeds.emplace_back("oldmar-pck", bytes);
    }
    // ---- seeds: further formats
    return seeds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds <directory>\n");
        return 1;
    }
    const fs::path root = argv[1];
    for (const auto& seed : frameSeeds()) {
        writeSeed(root / "fuzz_load", seed.first, seed.second);
        writeSeed(root / "fuzz_load_header", seed.first, seed.second);
    }
    {
        // fuzz_oxford_differences: two little-endian 16-bit table counts, then the data.
        kt_fixtures::OxfordFrame f = kt_fixtures::oxfordFrame(8, 6);
        f.compress();
        std::vector<unsigned char> bytes = {static_cast<unsigned char>(f.overflow16.size()), 0,
                                            static_cast<unsigned char>(f.overflow32.size()), 0};
        bytes.insert(bytes.end(), f.differences.begin(), f.differences.end());
        for (std::int16_t v : f.overflow16) {
            bytes.push_back(static_cast<unsigned char>(v & 0xFF));
            bytes.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
        }
        for (std::int32_t v : f.overflow32)
            for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<unsigned char>((v >> (8 * b)) & 0xFF));
        writeSeed(root / "fuzz_oxford_differences", "frame", bytes);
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
    // ---- seeds: decoder targets
    return 0;
}
