// The large frames the load benchmarks read, written by the fixture writers
// into a folder: the same bytes for every program that measures them, ours
// against the limit and against a peer library.
#ifndef KESTRANE_BENCH_FRAMES_H
#define KESTRANE_BENCH_FRAMES_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "frame/bruker_frm.h"
#include "tests/fixtures/bruker_writer.h"
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/cbf_writer.h"
#include "tests/fixtures/mar_writer.h"
#include "tests/fixtures/oxford_writer.h"
#include "tests/fixtures/raxis_writer.h"
#include "tests/fixtures/smv_writer.h"

namespace kt_bench {

// A frame written for a benchmark: its name in the output and where its
// pixel bytes lie, for the limit.
struct BenchFrame {
    std::string name;
    PixelBytes pixels;
};

// The large raw and byte-difference frames: ADSC 3072 x 3072, MAR CCD
// 4096 x 4096, Bruker FORMAT 86 4096 x 4096 (2-byte pixels and overflow
// records), R-AXIS 3000 x 3000 (big-endian) and Oxford 2048 x 2048 (one
// difference byte a pixel, widened as such by the limit; and raw, 32 bits a
// pixel).
inline std::vector<BenchFrame> writeLoadFrames(const std::string& dir) {
    std::vector<BenchFrame> all;
    auto add = [&all](const std::string& name, const std::string& path, std::uint64_t offset, std::uint64_t count,
                      int bytes, bool bigEndian) { all.push_back({name, {path, offset, count, bytes, bigEndian}}); };
    std::uint32_t state = 4321;
    auto nextRandom = [&state] { return state = state * 1664525u + 1013904223u; };
    {
        const int side = 3072;
        kt_fixtures::SmvFrame s = kt_fixtures::adscFrame(side, side);
        for (std::size_t i = 0; i < s.pixels.size(); ++i) s.pixels[i] = static_cast<std::uint16_t>(i * 2654435761u >> 20);
        const std::string path = dir + "/adsc.img";
        kt_fixtures::writeSmv(path, s);
        add("ADSC 3072", path, 512, s.pixels.size(), 2, false);
    }
    {
        const int side = 4096;
        kt_fixtures::MarCcdFrame m = kt_fixtures::marCcdFrame(side, side);
        for (auto& v : m.pixels) v = static_cast<std::uint16_t>(100 + (nextRandom() >> 22));
        const std::string path = dir + "/frame.mccd";
        kt_fixtures::writeBytes(path, kt_fixtures::marCcdBytes(m));
        add("MAR CCD 4096", path, 4096, m.pixels.size(), 2, false);
    }
    {
        const int side = 4096;
        kt_fixtures::BrukerFrame b = kt_fixtures::brukerFrame(86, side, side, 2);
        for (auto& v : b.stored) v = 100 + (nextRandom() >> 22);
        for (int i = 0; i < 2000; ++i) {
            const std::size_t at = nextRandom() % b.stored.size();
            b.stored[at] = 65535;
            b.records.push_back({70000 + i, static_cast<long long>(at)});
        }
        const std::string path = dir + "/b86.gfrm";
        kt_fixtures::writeBruker(path, b);
        add("Bruker 86 4096", path, KT::frmHeaderBytes, b.stored.size(), 2, false);
    }
    {
        const int side = 3000;
        kt_fixtures::RaxisFrame r = kt_fixtures::raxisFrame(side, side);
        for (std::size_t i = 0; i < r.pixels.size(); ++i) r.pixels[i] = static_cast<std::uint16_t>(100 + i * 37 % 4000);
        const std::string path = dir + "/raxis.img";
        kt_fixtures::writeRaxis(path, r);
        const std::uint64_t size = readAll(path).size();
        add("R-AXIS 3000", path, size - 2 * r.pixels.size(), r.pixels.size(), 2, true);
    }
    {
        const int side = 2048;
        kt_fixtures::OxfordFrame o = kt_fixtures::oxfordFrame(0, 0);
        o.width = o.height = side;
        o.pixels.resize(static_cast<std::size_t>(side) * side);
        for (std::size_t i = 0; i < o.pixels.size(); ++i)
            o.pixels[i] = static_cast<std::uint32_t>(200 + i * 13 % 61 + (i % 97 == 0 ? 5000 : 0));
        o.compress();
        const std::string path = dir + "/frame.oxf";
        kt_fixtures::writeOxford(path, o);
        add("Oxford 2048", path, 256 + 512 + 768 + 1024, o.pixels.size(), 1, false);
        // The same pixels raw, 32 bits each (the limit reads them straight into its buffer).
        o.compression = "NO";
        const std::string rawPath = dir + "/raw.oxf";
        kt_fixtures::writeOxford(rawPath, o);
        add("Oxford raw 2048", rawPath, 256 + 512 + 768 + 1024, o.pixels.size(), 4, false);
    }
    return all;
}

// A Pilatus 6M mini-CBF frame, 2463 x 2527, its binary section padded with
// 4095 bytes as the detector writes it.
struct PilatusFrame {
    static constexpr int fastest = 2463, second = 2527;
    std::string path;
    long dataOffset = 0;             // of the compressed data, right after the binary start marker
    std::size_t compressedSize = 0;  // bytes of byte-offset data
};

inline PilatusFrame writePilatusFrame(const std::string& path) {
    PilatusFrame made;
    made.path = path;
    kt_fixtures::MiniCbfFrame m = kt_fixtures::pilatusFrame(PilatusFrame::fastest, PilatusFrame::second);
    m.padding = 4095;
    // Diffraction-like counts: a low background with scattered strong pixels
    // and the -1 of the gaps between modules.
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < m.pixels.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        std::int32_t v = static_cast<std::int32_t>(seed >> 28);              // 0..15
        if ((seed & 0xfff) == 7) v = static_cast<std::int32_t>(seed >> 12);  // a strong spot
        if (i % PilatusFrame::fastest >= 487 && i % PilatusFrame::fastest < 494) v = -1;  // module gap
        m.pixels[i] = v;
    }
    const std::vector<unsigned char> bytes = kt_fixtures::miniCbfBytes(m);
    kt_fixtures::writeBytes(path, bytes);
    if (readAll(path).size() != bytes.size()) made.path.clear();  // not written
    static const unsigned char marker[4] = {0x0c, 0x1a, 0x04, 0xd5};
    for (std::size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (std::memcmp(&bytes[i], marker, 4) == 0) {
            made.dataOffset = static_cast<long>(i + 4);
            break;
        }
    made.compressedSize = kt_fixtures::byteOffsetCompress(m.pixels).size();
    return made;
}

}  // namespace kt_bench

#endif
