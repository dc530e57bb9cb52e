// autoMask on synthetic frames: the disc option, the arm's quadrilaterals,
// the beam centre from the header, hot spots, replaced pixels and errors.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/analysis/mask_frames.h"
#include "tests/fixtures/beam_stop_writer.h"
#include "tests/fixtures/smv_writer.h"
#include "tests/test_support.h"

using kt_fixtures::BeamStopScene;
using kt_fixtures::beamStopPixels;
using kt_test::flatPixels;
using kt_test::frameOf;
using kt_test::stdoutOf;
using kt_test::thrownMessage;

namespace {

// Draws synthetic beam stop scenes, runs autoMask on them and compares the returned mask options
// with the geometry the scene was drawn from. autoMaskText makes the call and catches what is
// printed, parseMask turns the text into this structure, and expectDisc and armCovered measure it
// against the scene. The printed text is checked as well, since it tells which route the search
// took: quiet acceptance, a refined angle, a rejected quadrilateral or an ignored hot pixel. Bad
// input is checked through the exception message.
struct Mask {
    int x = 0, y = 0;
    float r = 0;
    std::vector<std::array<int, 8>> quads;
};

// The text must be exactly "-circlemask %d %d %f" followed by any number of
// " -polymask" options of eight integers: it is rebuilt from the values read
// and compared.
Mask parseMask(const std::string& text) {
    Mask m;
    std::istringstream in(text);
    std::string word;
    in >> word >> m.x >> m.y >> m.r;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "-circlemask %d %d %f", m.x, m.y, m.r);
    std::string rebuilt = buffer;
    // The option name is read but not tested here; a wrong one shows up in the comparison below,
    // because the rebuilt text uses " -polymask" for each group.
    while (in >> word) {
        std::array<int, 8> q;
        for (int& v : q) in >> v;
        m.quads.push_back(q);
        rebuilt += " -polymask";
        for (int v : q) rebuilt += " " + std::to_string(v);
    }
    // An exact match also rules out doubled spaces, a trailing newline and a radius not printed
    // with six decimals.
    EXPECT_EQ(rebuilt, text);
    return m;
}

// The eight integers of "-polymask %d ... %d\n" at `from` in the text.
bool polymaskLineAt(const std::string& text, std::size_t from) {
    int q[8];
    int end = 0;
    // The prefix is compared first because a space in a sscanf format matches any amount of white
    // space. %n stores the characters consumed without adding to the result, so 8 means that all
    // integers were read, and end then points at the expected newline.
    return text.compare(from, 10, "-polymask ") == 0 &&
           std::sscanf(text.c_str() + from, "-polymask %d %d %d %d %d %d %d %d%n", &q[0], &q[1], &q[2], &q[3], &q[4],
                       &q[5], &q[6], &q[7], &end) == 8 &&
           text.compare(from + end, 1, "\n") == 0;
}

// autoMask hands over a C string that the caller releases with free, so the text is copied before
// that. What the call writes to standard output goes to printed when a pointer is given.
std::string autoMaskText(KT::Kestrane& frame, int x, int y, std::string* printed = nullptr) {
    std::string text;
    const std::string out = stdoutOf([&] {
        char* mask = frame.autoMask(x, y);
        text = mask;
        std::free(mask);
    });
    if (printed) *printed = out;
    return text;
}

void expectDisc(const Mask& m, const BeamStopScene& scene) {
    EXPECT_NEAR(m.x, scene.discX, 2);
    EXPECT_NEAR(m.y, scene.discY, 2);
    EXPECT_NEAR(m.r, scene.discRadius, 2);
}

// The share of the arm's axis points, from just beyond the disc to a few
// pixels before the end of the arm, that lie inside one of the quadrilaterals.
double armCovered(const Mask& m, const BeamStopScene& scene) {
    // (c, s) is the unit vector along the arm and (-s, c) the one across it, which armOffset
    // follows. At angle 0 with offset 12 the axis starts 12 rows further down than the disc's
    // centre.
    const double a = scene.armAngle * M_PI / 180, c = std::cos(a), s = std::sin(a);
    const double ox = scene.discX - s * scene.armOffset, oy = scene.discY + c * scene.armOffset;
    int points = 0, covered = 0;
    for (double t = scene.discRadius + 8;; t += 1) {
        const double x = ox + t * c, y = oy + t * s;
        // A round active area ends the walk 6 pixels inside its radius, so 185 gives 179. The
        // value -1 selects the test against the frame's borders instead.
        const double end = scene.activeRadius > 0 ? scene.activeRadius - 6 : -1;
        if (end > 0 ? std::hypot(x - scene.width / 2, y - scene.height / 2) > end
                    : (x < 6 || y < 6 || x > scene.width - 7 || y > scene.height - 7))
            break;
        ++points;
        // q is a copy, which gives a non-const data() although m is const. The break below counts
        // a point once even where quadrilaterals overlap.
        for (auto q : m.quads) {
            if (KT::isInsideQuad(q.data(), static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)))) {
                ++covered;
                break;
            }
        }
    }
    // Guards against a share taken from almost no points. The expectation does not stop the
    // function, so the division below still has to handle zero points.
    EXPECT_GT(points, 50);
    return points ? static_cast<double>(covered) / points : 0;
}

kt_fixtures::SmvFrame smvOf(const BeamStopScene& scene) {
    kt_fixtures::SmvFrame smv = kt_fixtures::adscFrame(scene.width, scene.height);
    const auto pixels = beamStopPixels(scene);
    smv.pixels.assign(pixels.begin(), pixels.end());
    smv.set("PIXEL_SIZE", "0.125");
    return smv;
}

}  // namespace

TEST(AutoMask, DiscAloneWithoutAnArm) {
    BeamStopScene scenes[2];
    // An angle of -1 gives a scene without an arm, so any quadrilateral returned would be a false
    // find.
    scenes[0].armAngle = scenes[1].armAngle = -1;
    scenes[1].activeRadius = 185, scenes[1].discX = 200, scenes[1].discY = 200;
    for (const BeamStopScene& scene : scenes) {
        auto frame = frameOf(beamStopPixels(scene), scene.width, scene.height);
        const Mask m = parseMask(autoMaskText(*frame, static_cast<int>(scene.discX), static_cast<int>(scene.discY)));
        expectDisc(m, scene);
        EXPECT_TRUE(m.quads.empty());
    }
}

TEST(AutoMask, ArmReachingTheBorderGivesQuadrilaterals) {
    // Covers two outcomes: one quadrilateral accepted quietly, or a first one rejected and
    // printed, after which a strip of pieces is returned.
    struct Case {
        double angle;
        bool circular;
        bool oneQuiet;  // a single quadrilateral, accepted without printing
    } cases[] = {{0, false, true}, {90, false, false}, {200, false, true}, {0, true, false}, {90, true, false}};
    for (const Case& c : cases) {
        BeamStopScene scene;
        scene.armAngle = c.angle;
        // The round active area comes with a disc moved to (200, 200), the middle of the 400 x 400
        // frame.
        if (c.circular) scene.activeRadius = 185, scene.discX = 200, scene.discY = 200;
        auto frame = frameOf(beamStopPixels(scene), scene.width, scene.height);
        std::string printed;
        const Mask m = parseMask(
            autoMaskText(*frame, static_cast<int>(scene.discX), static_cast<int>(scene.discY), &printed));
        SCOPED_TRACE(testing::Message() << "arm at " << c.angle << (c.circular ? " on a circle" : ""));
        expectDisc(m, scene);
        ASSERT_FALSE(m.quads.empty());
        EXPECT_LE(m.quads.size(), 40u);
        if (c.oneQuiet) {
            EXPECT_EQ(m.quads.size(), 1u);
            EXPECT_EQ(printed, "");
            // The share is exactly 1 when all points are covered, as it is then a number divided
            // by itself.
            EXPECT_DOUBLE_EQ(armCovered(m, scene), 1.0);
        } else {
            // The rejected quadrilateral is printed, then the strip returned.
            EXPECT_TRUE(polymaskLineAt(printed, 0)) << printed;
            // The strip follows the arm less closely than one accepted quadrilateral, so up to a
            // fifth of the axis may be left uncovered.
            EXPECT_GE(armCovered(m, scene), 0.8);
        }
    }
}

TEST(AutoMask, ArmBesideTheCentreIsFoundByRefiningTheAngle) {
    // Both offsets need the angle refined. At 12 pixels the refined quadrilateral is accepted; at
    // 15 it is rejected and replaced by a strip.
    struct Case {
        double offset;
        bool rejected;
    } cases[] = {{12, false}, {15, true}};
    for (const Case& c : cases) {
        BeamStopScene scene;
        scene.armOffset = c.offset;
        auto frame = frameOf(beamStopPixels(scene), scene.width, scene.height);
        std::string printed;
        const Mask m = parseMask(autoMaskText(*frame, 190, 205, &printed));
        SCOPED_TRACE(testing::Message() << "offset " << c.offset);
        expectDisc(m, scene);
        // rfind with position 0 can match only at the start, so this tests how the output begins.
        EXPECT_EQ(printed.rfind("Automask: no straight arm found, refining angle: ", 0), 0u) << printed;
        const std::string success = "Automask: refinement succesfull with ";
        const std::size_t at = printed.find(success);
        ASSERT_NE(at, std::string::npos) << printed;
        float angle;
        int fromX, fromY, end = 0;
        // %n counts from the start of the scanned text, not of printed, so the same offset is
        // added again below to find the newline.
        ASSERT_EQ(std::sscanf(printed.c_str() + at + success.size(), "%f deg from %d %d%n", &angle, &fromX, &fromY, &end),
                  3);
        EXPECT_EQ(printed.compare(at + success.size() + end, 1, "\n"), 0);
        // The refined line has to start at the disc centre given in the mask, in whole pixels.
        EXPECT_EQ(fromX, m.x);
        EXPECT_EQ(fromY, m.y);
        if (c.rejected) {
            const std::string tail = "\n has been rejected (std-dev is too high)";
            // Needed before the subtraction below, which would wrap around for an output shorter
            // than the tail.
            ASSERT_GT(printed.size(), tail.size());
            EXPECT_EQ(printed.compare(printed.size() - tail.size(), tail.size(), tail), 0) << printed;
            // If nothing is found, npos + 1 wraps to 0, where the output begins with "Automask:",
            // so the check fails cleanly instead of reading out of range.
            EXPECT_TRUE(polymaskLineAt(printed, printed.rfind("\n-polymask ") + 1)) << printed;
            EXPECT_GE(armCovered(m, scene), 0.8);
        } else {
            EXPECT_EQ(m.quads.size(), 1u);
            EXPECT_EQ(printed.find("rejected"), std::string::npos);
            EXPECT_DOUBLE_EQ(armCovered(m, scene), 1.0);
        }
    }
}

TEST(AutoMask, BeamCentreFromTheHeader) {
    BeamStopScene scene;
    scene.discY = 120;  // far from the middle row, so a wrong row misses the disc
    kt_test::TempDir dir;
    const std::string path = dir.path("beamstop.img");
    kt_fixtures::SmvFrame smv = smvOf(scene);
    // ADSC counts the row from the bottom: 400 - 35 / 0.125 = 120.
    smv.set("BEAM_CENTER_X", "23.75");
    smv.set("BEAM_CENTER_Y", "35.0");
    kt_fixtures::writeSmv(path, smv);
    KT::Kestrane adsc(path.c_str());
    ASSERT_STREQ(adsc.getFormat(), "SMV");
    // The mask from an explicit start serves as the reference: equal text from the calls below
    // shows that the header led to the same result. The column is 23.75 / 0.125 = 190.
    const std::string expected = autoMaskText(adsc, 190, 120);
    expectDisc(parseMask(expected), scene);
    EXPECT_EQ(autoMaskText(adsc, 0, 0), expected);
    EXPECT_EQ(autoMaskText(adsc, 190, 0), expected);  // one value below 1 is enough

    // Other frames use the header row as it stands.
    auto plain = frameOf(beamStopPixels(scene), scene.width, scene.height);
    plain->setPixelX(0.125f), plain->setPixelY(0.125f);
    // 15 / 0.125 = 120 gives the same row directly, with no subtraction from the height.
    plain->setBeamX(23.75f), plain->setBeamY(15.0f);
    EXPECT_EQ(autoMaskText(*plain, 0, 0), expected);
    // Without the flip the start (190, 280) lies off the disc.
    KT::KestraneTestAccess::manufacturer(adsc) = "Other";
    std::string unflipped;
    const std::string failure = thrownMessage([&] { unflipped = autoMaskText(adsc, 0, 0); });
    // Either outcome shows that the row was not flipped: the search fails, or it returns another
    // mask. "no exception" is what thrownMessage gives when nothing is thrown.
    EXPECT_TRUE(failure != "no exception" || unflipped != expected);
}

TEST(AutoMask, HotPixelsNearTheStart) {
    BeamStopScene scene;
    const auto clean = beamStopPixels(scene);
    struct Case {
        int x, y;  // the hot pixel; the start is (190, 205)
    } cases[] = {{180, 208}, {194, 209}};
    for (const Case& c : cases) {
        auto pixels = clean;
        // Rows are 400 pixels long, so (180, 208) is element 208 * 400 + 180 = 83380. Each case
        // starts from a fresh copy, so the hot pixels do not add up.
        pixels[static_cast<std::size_t>(c.y) * 400 + c.x] = 10000;
        auto frame = frameOf(pixels, 400, 400);
        std::string printed;
        const Mask m = parseMask(autoMaskText(*frame, 190, 205, &printed));
        SCOPED_TRACE(testing::Message() << "hot pixel at " << c.x << "," << c.y);
        EXPECT_EQ(printed.rfind("Ignoring 20x20 box around (" + std::to_string(c.x) + "," + std::to_string(c.y) + ")\n", 0), 0u)
            << printed;
        expectDisc(m, scene);
        // Ignoring the box around the hot pixel must not cost the arm its single quadrilateral.
        EXPECT_EQ(m.quads.size(), 1u);
    }
}

TEST(AutoMask, ZeroStartWalksDiagonally) {
    BeamStopScene scene;
    scene.discX = scene.discY = 110, scene.armAngle = -1;
    auto pixels = beamStopPixels(scene);
    // Zeros at (100, 100) and (105, 105) push the start along the diagonal to (110, 110), the
    // disc's centre.
    pixels[100 * 400 + 100] = pixels[105 * 400 + 105] = 0;
    // In the search box of (110, 110) only: not of (105, 105) or (115, 115).
    pixels[115 * 400 + 100] = 10000;
    auto frame = frameOf(pixels, 400, 400);
    std::string printed;
    const Mask m = parseMask(autoMaskText(*frame, 100, 100, &printed));
    // This message is the evidence that the walk stopped at (110, 110), as the hot pixel lies in
    // the search box of that start.
    EXPECT_EQ(printed.rfind("Ignoring 20x20 box around (100,115)\n", 0), 0u) << printed;
    expectDisc(m, scene);
}

TEST(AutoMask, ReplacedPixelsUseTheLooserFactors) {
    kt_test::TempDir dir;
    struct Case {
        unsigned shadow;
        bool circular;
    } cases[] = {{20, true}, {40, false}};
    for (const Case& c : cases) {
        BeamStopScene scene;
        scene.shadow = c.shadow;
        if (c.circular) scene.activeRadius = 185, scene.discX = 200, scene.discY = 200;
        const std::string path = dir.path("frame.img");
        kt_fixtures::writeSmv(path, smvOf(scene));
        KT::Kestrane loaded(path.c_str());
        ASSERT_TRUE(loaded.isOriginalImg());
        std::vector<unsigned int> copy(loaded.getImage(), loaded.getImage() + 400 * 400);
        KT::Kestrane replaced(path.c_str());
        // Setting an identical copy of the pixels clears the original flag, so loaded and replaced
        // differ in the flag and not in the data. A difference in the result therefore comes from
        // the factors chosen by it.
        replaced.setImage(copy.data());
        ASSERT_FALSE(replaced.isOriginalImg());

        std::string printedOriginal, printedReplaced;
        // Runs for both cases, so the faint shadow is also shown to give a mask while the flag is
        // set.
        const Mask original = parseMask(autoMaskText(loaded, static_cast<int>(scene.discX),
                                                     static_cast<int>(scene.discY), &printedOriginal));
        if (c.circular) {
            expectDisc(original, scene);
            // The arm's quadrilateral is too noisy for 0.8 but not for 1.3333.
            const Mask m = parseMask(autoMaskText(replaced, 200, 200, &printedReplaced));
            // The original frame prints its rejected quadrilateral first, while the replaced one
            // accepts the same arm in silence.
            EXPECT_TRUE(polymaskLineAt(printedOriginal, 0)) << printedOriginal;
            EXPECT_EQ(printedReplaced, "");
            EXPECT_EQ(m.quads.size(), 1u);
        } else {
            // A faint shadow is not uniform enough against 0.555.
            EXPECT_EQ(thrownMessage([&] { autoMaskText(replaced, 190, 205); }), "autoMask: no beam stop found");
        }
    }
}

TEST(AutoMask, Refusals) {
    KT::Kestrane empty;
    EXPECT_EQ(thrownMessage([&] { empty.autoMask(10, 10); }), "image is NULL");

    // One message covers several causes: no centre in the header, a start outside the frame, a
    // header centre outside it and a walk that runs off the frame.
    const char* noCentre = "autoMask: no good beam centre coordinates";
    auto frame = frameOf(beamStopPixels(BeamStopScene()), 400, 400);
    EXPECT_EQ(thrownMessage([&] { frame->autoMask(0, 0); }), noCentre);  // no header centre
    EXPECT_EQ(thrownMessage([&] { frame->autoMask(500, 100); }), noCentre);
    // Rows run from 0 to 399, so 400 is the first one outside.
    EXPECT_EQ(thrownMessage([&] { frame->autoMask(100, 400); }), noCentre);
    frame->setPixelX(0.125f), frame->setPixelY(0.125f);
    frame->setBeamX(100), frame->setBeamY(10);  // column 800
    EXPECT_EQ(thrownMessage([&] { frame->autoMask(0, 0); }), noCentre);
    // The column becomes -5 / 0.125 = -40, off the other side of the frame.
    frame->setBeamX(-5);
    EXPECT_EQ(thrownMessage([&] { frame->autoMask(0, 0); }), noCentre);

    // The diagonal walk off zero pixels reaches the frame's corner.
    auto dark = flatPixels(400, 400, 0);
    // Element 399 is (399, 0), the end of the first row. The frame is thus not entirely zero, yet
    // the walk from (10, 10) keeps x equal to y and never meets that pixel.
    dark[399] = 7;
    EXPECT_EQ(thrownMessage([&] { frameOf(dark, 400, 400)->autoMask(10, 10); }), noCentre);

    // No shadow at all: no circle, twice.
    EXPECT_EQ(thrownMessage([&] { frameOf(flatPixels(400, 400, 100), 400, 400)->autoMask(200, 200); }),
              "autoMask: no beam stop found");
}
