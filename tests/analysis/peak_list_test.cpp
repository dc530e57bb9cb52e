// The peak list: adding, reading and removing by position, copies, the
// reciprocal vectors and the powder-ring circle search.
#include "analysis/peak_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "analysis/peak_search.h"
#include "tests/analysis/spot_frames.h"
#include "tests/test_support.h"

using kt_test::thrownMessage;

namespace {

// Positions are read in rising order through get, so a comparison with the result checks length
// and order together. An empty list gives an empty vector.
std::vector<float> xs(KT::PeakList& list) {
    std::vector<float> out;
    for (int i = 0; i < list.length(); ++i) out.push_back(list.get(i)->x);
    return out;
}

// y is ten times x and intensity a hundred times, so 7 becomes the peak (7, 70, 700) and exchanged
// fields show up.
KT::PeakList listOf(std::vector<float> x) {
    KT::PeakList list;
    for (float v : x) list.add(v, 10 * v, 100 * v);
    return list;
}

// A 100 x 100 frame with three lone spots of known score order.
void spotFrame(KT::Kestrane& frame) {
    kt_test::Pixels p(100, 100, 100);
    // The three pixels stand 10000, 5000 and 2000 above the background of 100. The tests count on
    // this order of scores: positions 0, 1 and 2 of a search are these spots in turn.
    p.at(51, 51) = 10100;
    p.at(30, 72) = 5100;
    p.at(72, 24) = 2100;
    p.fill(frame);
    // Pixel size and beam position differ between x and y, so a conversion that mixes up the axes
    // gives wrong coordinates.
    frame.setPixelX(0.1f);
    frame.setPixelY(0.2f);
    frame.setBeamX(5.0f);
    frame.setBeamY(4.0f);
    // The middle of 10 and 11 is the phi of 10.5 that the found peaks must carry.
    frame.setOscStart(10.0f);
    frame.setOscEnd(11.0f);
}

TEST(PeakList, AddAndGet) {
    KT::PeakList list = listOf({7, 8});
    // Clearing a filled list first shows that the next add starts again at position 0.
    list.clear();
    EXPECT_EQ(list.length(), 0);
    list.add(1, 2, 3);
    ASSERT_EQ(list.length(), 1);
    const Peak* peak = list.get(0);
    EXPECT_EQ(peak->x, 1);
    EXPECT_EQ(peak->y, 2);
    EXPECT_EQ(peak->intensity, 3);
    EXPECT_EQ(peak->theta, 0);
    EXPECT_EQ(peak->phi, 0);
    EXPECT_EQ(peak->kappa, 0);
    EXPECT_EQ(peak->p[0], 0);

    // All values differ, so the bytewise comparison below catches a field that is lost or
    // exchanged. It relies on Peak having no padding, whose bytes need not be equal.
    Peak full{4, 5, 6, 7, 8, {9, 10, 11}, 12};
    list.add(full);
    ASSERT_EQ(list.length(), 2);
    EXPECT_EQ(std::memcmp(list.get(1), &full, sizeof full), 0);
    list.get(1)->x = 40;  // get points into the list
    EXPECT_EQ(list.get(1)->x, 40);
}

// Valid positions run from 0 to length - 1. Past the end and below zero have separate messages,
// which get, pop and remove share.
TEST(PeakList, PositionsOutsideTheListAreRefused) {
    struct Case {
        const char* what;
        std::function<void(KT::PeakList&)> call;
        const char* message;
    } cases[] = {
        {"get(2)", [](KT::PeakList& l) { l.get(2); }, "offset greater than length"},
        {"get(1)", [](KT::PeakList& l) { l.get(1); }, "offset greater than length"},
        {"get(-1)", [](KT::PeakList& l) { l.get(-1); }, "cannot reach this point"},
        {"pop(1)", [](KT::PeakList& l) { l.pop(1); }, "offset greater than length"},
        {"pop(-1)", [](KT::PeakList& l) { l.pop(-1); }, "cannot reach this point"},
        {"remove(1)", [](KT::PeakList& l) { l.remove(1); }, "offset greater than length"},
        {"remove(-1)", [](KT::PeakList& l) { l.remove(-1); }, "cannot reach this point"},
    };
    for (const Case& c : cases) {
        // Each case gets its own list of one peak, so position 1 is the first one past the end and
        // no case depends on the one before.
        KT::PeakList list = listOf({1});
        EXPECT_EQ(thrownMessage([&] { c.call(list); }), c.message) << c.what;
        EXPECT_EQ(xs(list), std::vector<float>{1}) << c.what << " changed the list";
    }
}

TEST(PeakList, PopAndRemoveByPosition) {
    KT::PeakList list = listOf({1, 2, 3, 4});
    Peak first = list.pop(0);
    EXPECT_EQ(first.x, 1);
    EXPECT_EQ(first.y, 10);
    EXPECT_EQ(xs(list), (std::vector<float>{2, 3, 4}));
    // Positions close up after pop(0): the list is now 2, 3, 4, so position 1 holds the 3.
    list.remove(1);
    EXPECT_EQ(xs(list), (std::vector<float>{2, 4}));
    EXPECT_EQ(list.pop(1).x, 4);
    list.remove(0);
    EXPECT_EQ(list.length(), 0);
}

TEST(PeakList, PositionsStayRightThroughReadsAndEdits) {
    // get, pop and remove at scattered positions against a plain vector of
    // the same peaks, with appends and removals in between.
    std::vector<float> model;
    KT::PeakList list;
    for (int i = 0; i < 40; ++i) {
        list.add(float(i), 0, 1);
        model.push_back(float(i));
    }
    std::mt19937 random(5);
    for (int round = 0; round < 400; ++round) {
        ASSERT_EQ(list.length(), int(model.size()));
        // Without this exit the modulo below would divide by zero. It is reached: seven rounds
        // take two peaks away and append one, so the list runs out before round 400.
        if (model.empty()) break;
        const int at = int(random() % model.size());
        // Remainder 3 pops, 5 removes and 6 appends; the other rounds only read. Round 200
        // therefore starts with 40 - 28 - 1 = 11 peaks, from 28 full turns of seven and the pop of
        // round 199.
        switch (round % 7) {
            case 3:
                EXPECT_EQ(list.pop(at).x, model[at]);
                model.erase(model.begin() + at);
                break;
            case 5:
                list.remove(at);
                model.erase(model.begin() + at);
                break;
            case 6:
                list.add(float(100 + round), 0, 1);
                model.push_back(float(100 + round));
                break;
            default:
                ASSERT_EQ(list.get(at)->x, model[at]) << "round " << round;
        }
        if (round == 200) {  // the peaks at x 100 to 299 lie on the ring x = 200 +- 100
            // With radius 0 only the distance to (200, 0) counts. The appended peak at x 106 is 94
            // away and goes, while x 39 is 161 away and stays.
            list.remove(100.5f, 200, 0, 0);
            model.erase(std::remove_if(model.begin(), model.end(), [](float x) { return x >= 100; }), model.end());
        }
    }
    EXPECT_EQ(xs(list), model);
}

TEST(PeakList, GetPeaksCopiesInOrderAndIsNullWhenEmpty) {
    KT::PeakList list = listOf({3, 1, 2});
    // The caller owns the array, and unique_ptr<Peak[]> frees it with delete[].
    std::unique_ptr<Peak[]> copy(list.getPeaks());
    ASSERT_TRUE(copy);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(copy[i].x, list.get(i)->x);
    // Writing to the copy must not reach the list, unlike writing through get.
    copy[0].x = 99;
    EXPECT_EQ(list.get(0)->x, 3);
    EXPECT_EQ(KT::PeakList().getPeaks(), nullptr);
}

TEST(PeakList, CopiesKeepThePeaks) {
    KT::PeakList source = listOf({1, 2});
    KT::PeakList copy(source);
    EXPECT_EQ(xs(copy), (std::vector<float>{1, 2}));
    copy.add(3, 0, 0);
    EXPECT_EQ(source.length(), 2) << "copies are independent";

    KT::PeakList assigned = listOf({9});
    assigned = source;
    EXPECT_EQ(xs(assigned), (std::vector<float>{1, 2}));
    KT::PeakList& same = assigned;  // self-assignment through a reference (clang warns on the plain form)
    assigned = same;
    EXPECT_EQ(xs(assigned), (std::vector<float>{1, 2}));

    KT::PeakList reinitialised = listOf({5, 6, 7});
    // The three former peaks are replaced, not added to.
    reinitialised.constructor(source);
    EXPECT_EQ(xs(reinitialised), (std::vector<float>{1, 2}));
    // Source and target are the same object here, so emptying the target before reading the source
    // would lose both peaks.
    reinitialised.constructor(reinitialised);
    EXPECT_EQ(xs(reinitialised), (std::vector<float>{1, 2}));
    reinitialised.constructor();
    EXPECT_EQ(reinitialised.length(), 0);

    KT::PeakList kept = listOf({1});
    // The list stays usable after these two calls and still holds its peak.
    kept.destructor();
    kept.detector(100, 1);
    EXPECT_EQ(kept.length(), 1);
}

TEST(PeakList, FindConvertsSpotsToMillimetres) {
    KT::Kestrane frame;
    spotFrame(frame);
    KT::PeakList list(&frame);
    ASSERT_EQ(list.length(), 3);
    // Columns and rows stand in order of falling score, as the search returns them. For the first
    // spot x is 0.1 * 51 - 5 = 0.1 and y is 0.2 * 51 - 4 = 6.2.
    const float cols[] = {51, 30, 72}, rows[] = {51, 72, 24};
    for (int i = 0; i < 3; ++i) {
        const Peak* peak = list.get(i);
        EXPECT_EQ(peak->x, 0.1f * cols[i] - 5.0f);
        EXPECT_EQ(peak->y, 0.2f * rows[i] - 4.0f);
        EXPECT_EQ(peak->phi, 10.5f);
        EXPECT_EQ(peak->theta, 0);
        EXPECT_EQ(peak->p[2], 0);
    }
    EXPECT_GT(list.get(0)->intensity, list.get(1)->intensity);
    EXPECT_GT(list.get(1)->intensity, list.get(2)->intensity);

    // The same numbers as the search itself.
    std::vector<KT::dps_spot> spots(10);
    ASSERT_EQ(KT::dps_peaksearch(frame.getImage(), 100, 100, 10, 2.0f, 3, spots.data()), 3);
    // Exact equality is meant: the score must pass into intensity unchanged.
    EXPECT_EQ(list.get(2)->intensity, spots[2].snr);
}

TEST(PeakList, FindAppendsAndConstructorStartsAfresh) {
    KT::Kestrane frame;
    spotFrame(frame);
    KT::PeakList list;
    list.add(0, 0, 1);
    list.find(&frame);
    // The second search stops at 2 peaks and appends them behind the first three. Position 4 is
    // then its strongest spot, the same one as at position 1.
    list.find(&frame, 2);
    EXPECT_EQ(list.length(), 1 + 3 + 2);
    EXPECT_EQ(list.get(0)->intensity, 1);
    EXPECT_EQ(list.get(4)->x, list.get(1)->x);

    list.find(&frame, 100, 50.0f);  // only the strongest spot scores above 50
    EXPECT_EQ(list.length(), 7);

    // Unlike find, this drops the seven peaks already there and leaves just the three found.
    list.constructor(&frame);
    EXPECT_EQ(list.length(), 3);
}

TEST(PeakList, FindRefusesBadArguments) {
    KT::Kestrane empty;     // no size, no pixels
    KT::Kestrane sizeOnly;  // a size but no pixels
    sizeOnly.setWidth(50);
    sizeOnly.setHeight(50);
    KT::Kestrane flat;
    // The frame has a pixel before its width is set to 0, so the refusal can't come from missing
    // pixels.
    kt_test::Pixels(1, 1, 5).fill(flat);
    flat.setWidth(0);
    KT::Kestrane grown;  // 20 x 20 pixels, then a size of 40 x 20
    kt_test::Pixels(20, 20, 5).fill(grown);
    grown.setWidth(40);
    // The cases also fix the order of the checks: maxPeaks comes before the size, and the size
    // before the pixels. The empty frame fails all three, and its message depends on which check
    // is reached first.
    struct Case {
        const char* what;
        KT::Kestrane* frame;
        int maxPeaks;
        const char* message;
    } cases[] = {
        {"null frame", nullptr, 10, "NULL image"},
        {"no peaks asked, before the size", &empty, 0, "bad input"},
        {"negative maxPeaks", &sizeOnly, -3, "bad input"},
        {"width 0", &empty, 10, "bad image dimensions"},
        {"width 0 with pixels", &flat, 10, "bad image dimensions"},
        {"no pixels", &sizeOnly, 10, "image is NULL"},
        {"size beyond the pixels", &grown, 10, "getPixelAt: Wrong coordinates"},
    };
    for (const Case& c : cases) {
        KT::PeakList list = listOf({1});
        EXPECT_EQ(thrownMessage([&] { list.find(c.frame, c.maxPeaks, 2.0f); }), c.message) << c.what;
        EXPECT_EQ(list.length(), 1) << c.what;
    }
    // The cast makes the null pointer choose the constructor that takes a frame.
    EXPECT_EQ(thrownMessage([] { KT::PeakList list(static_cast<KT::Kestrane*>(nullptr)); }), "NULL image");
}

TEST(PeakList, ReciprocalVectors) {
    struct Case {
        float x, y, phi, distance, wavelength;
    } cases[] = {{0, 0, 0, 100, 1}, {0, 0, 90, 100, 1}, {10, 20, 30, 100, 2}, {-35, 12, -120, 250, 0.98f}};
    for (const Case& c : cases) {
        KT::PeakList list;
        Peak peak{c.x, c.y, 0, c.phi, 0, {0, 0, 0}, 1};
        list.add(peak);
        list.reciprocal(c.distance, c.wavelength);
        const float* p = list.get(0)->p;
        // This is 1 / (R * wavelength), with R the distance from the crystal to the spot. It
        // scales the vector (x, y, distance) to the length 1 / wavelength.
        const double scale =
            1 / (std::sqrt(double(c.x) * c.x + double(c.y) * c.y + double(c.distance) * c.distance) * c.wavelength);
        // The scaled vector is turned by -phi about the y axis, which leaves p[1] alone. For x = y
        // = 0, phi 90 and wavelength 1, Z is 1 and the result is (-1, 0, 0).
        const double a = -c.phi * M_PI / 180, X = c.x * scale, Z = c.distance * scale;
        EXPECT_NEAR(p[0], std::sin(a) * Z + std::cos(a) * X, 1e-6) << c.phi;
        EXPECT_NEAR(p[1], c.y * scale, 1e-6) << c.phi;
        EXPECT_NEAR(p[2], std::cos(a) * Z - std::sin(a) * X, 1e-6) << c.phi;
        // Turning keeps the length, so it depends on the wavelength alone: 0.5 for wavelength 2.
        EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 1 / c.wavelength, 1e-6);
    }
    {
        // m = 1 / (R * wavelength) from the distance R in double: rounding R
        // to single precision first gives y 0.946952641.
        KT::PeakList list;
        list.add(-10.09f, 73.98f, 1);
        list.reciprocal(48.4f, 0.878f);
        EXPECT_EQ(list.get(0)->p[1], 0.946952701f);
    }
    KT::PeakList list;
    list.add(0, 0, 1);
    list.reciprocal(100, 1);
    EXPECT_EQ(list.get(0)->p[0], 0);
    EXPECT_EQ(list.get(0)->p[1], 0);
    EXPECT_EQ(list.get(0)->p[2], 1);
    KT::PeakList().reciprocal(100, 1);  // nothing to do
}

// Eight peaks on the ring of centre (5, -3) and radius 40, and two off it.
KT::PeakList ringList() {
    KT::PeakList list;
    for (int i = 0; i < 8; ++i) {
        const double a = (12 + 45 * i) * M_PI / 180;
        list.add(static_cast<float>(5 + 40 * std::cos(a)), static_cast<float>(-3 + 40 * std::sin(a)), 1);
        // The two stray peaks get y = -3 + 18 = 15 and y = -3 + 45 = 42, about 18 and 46 from the
        // centre. They sit between ring peaks in the list, at positions 3 and 7.
        if (i == 2 || i == 5) list.add(static_cast<float>(5 + 20 * std::cos(a)), static_cast<float>(-3 + 9 * i), 1);
    }
    return list;
}

TEST(PeakList, CircleFindsTheRing) {
    KT::PeakList list = ringList();
    // A fixed seed makes draws from std::rand the same on each run.
    std::srand(11);
    float x = 0, y = 0, r = 0;
    EXPECT_EQ(list.circle(300, 0.5f, &x, &y, &r), 8);
    EXPECT_NEAR(x, 5, 1e-3);
    EXPECT_NEAR(y, -3, 1e-3);
    EXPECT_NEAR(r, 40, 1e-3);

    // One variable serves as all three outputs, so a write to any of them before the throw would
    // show.
    float kept = 5;
    EXPECT_EQ(thrownMessage([&] { KT::PeakList().circle(10, 1, &kept, &kept, &kept); }),
              "trying to find circles without any spots");
    EXPECT_EQ(kept, 5);
    for (int missing = 0; missing < 3; ++missing) {
        // The array is rebuilt on each turn, so exactly one pointer is null at a time.
        float* out[3] = {&x, &y, &r};
        out[missing] = nullptr;
        EXPECT_EQ(thrownMessage([&] { list.circle(10, 1, out[0], out[1], out[2]); }), "circle: NULL pointer");
    }

    // 77 marks the outputs: a search that finds no circle returns 0 and must leave them as they
    // were.
    x = y = r = 77;
    EXPECT_EQ(list.circle(0, 0.5f, &x, &y, &r), 0);
    EXPECT_EQ(list.circle(300, 0.0f, &x, &y, &r), 0) << "the width test is strict";
    EXPECT_EQ(x, 77);
    EXPECT_EQ(y, 77);
    EXPECT_EQ(r, 77);
    // The searches only read the list; its eight ring peaks and two strays are still there.
    EXPECT_EQ(list.length(), 10);
}

TEST(PeakList, RemoveTheRing) {
    KT::PeakList list = ringList();
    EXPECT_EQ(list.remove(0.0f, 5, -3, 40), 0) << "the width test is strict";
    // The arguments are width, centre x, centre y and radius, and the result is the number of
    // peaks removed. The strays keep their order.
    EXPECT_EQ(list.remove(0.01f, 5, -3, 40), 8);
    ASSERT_EQ(list.length(), 2);
    EXPECT_FLOAT_EQ(list.get(0)->y, 15);
    EXPECT_FLOAT_EQ(list.get(1)->y, 42);
}

}  // namespace
