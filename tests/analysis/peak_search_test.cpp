// The spot search on small synthetic frames: scores, neighbourhoods, limits.
#include "analysis/peak_search.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "tests/analysis/spot_frames.h"

using KT::dps_spot;
using kt_test::loneScore;
using kt_test::Pixels;

namespace {

// Runs the search with defaults that the tests override one at a time and returns exactly the
// spots it reported. The buffer is sized from the frame, a ninth of its pixels plus one, and then
// cut to the returned count. The count must never be negative, since the cast would turn it into a
// huge size. A maxSpots of 0 sets no limit.
std::vector<dps_spot> search(Pixels& p, int maxSpots = 0, float threshold = 1.0f, int minDist = 3) {
    std::vector<dps_spot> out(static_cast<std::size_t>(p.nx) * p.ny / 9 + 1);
    int n = KT::dps_peaksearch(p.v.data(), p.nx, p.ny, maxSpots, threshold, minDist, out.data());
    out.resize(static_cast<std::size_t>(n));
    return out;
}


TEST(PeakSearch, LonePixelGivesOneSpotWithItsExactScore) {
    Pixels p(100, 100, 100);
    p.at(51, 51) = 10100;
    auto spots = search(p);
    ASSERT_EQ(spots.size(), 1u);
    EXPECT_EQ(spots[0].x, 51.0f);
    EXPECT_EQ(spots[0].y, 51.0f);
    // The match is bit for bit, so loneScore has to reproduce the search's float arithmetic. The
    // next check ties both to an independent figure, about 81.65.
    EXPECT_EQ(spots[0].snr, loneScore(100, 10000));
    EXPECT_NEAR(spots[0].snr, 10000 / std::sqrt(15000.0), 1e-4);
}

TEST(PeakSearch, FramesWithoutGridPointsGiveNothing) {
    for (auto size : {std::pair<int, int>{12, 12}, {12, 100}, {100, 12}, {0, 0}, {-5, 40}, {INT_MIN, 100}}) {
        // The frame is clamped to zero size while the raw, possibly negative size still goes to
        // the search, which has to refuse it before doing arithmetic on it. A centre needs columns
        // 6 to nx - 7, so a width of 12 leaves the empty range 6 to 5.
        Pixels p(std::max(size.first, 0), std::max(size.second, 0), 100);
        if (!p.v.empty()) p.at(6, 6) = 10100;
        std::vector<dps_spot> out(4);
        EXPECT_EQ(KT::dps_peaksearch(p.v.data(), size.first, size.second, 4, 1, 3, out.data()), 0)
            << size.first << " x " << size.second;
    }
    std::vector<dps_spot> out(4);
    EXPECT_EQ(KT::dps_peaksearch(nullptr, 100, 100, 4, 1, 3, out.data()), 0);
}

TEST(PeakSearch, ZeroPixelsNearTheSpot) {
    struct Case {
        // The box around (51, 51) spans 46 to 56 on both axes, so (46, 46) and (56, 56) are its
        // corners, while columns 45 and 57 lie one step outside.
        const char* what;
        std::vector<std::pair<int, int>> zeros;
        std::size_t spots;
    } cases[] = {
        {"none", {}, 1},
        {"one in the 11 x 11 box", {{46, 46}}, 1},
        {"two in the box", {{46, 46}, {56, 56}}, 0},
        {"two just outside the box", {{45, 51}, {57, 51}}, 1},
    };
    for (const Case& c : cases) {
        Pixels p(100, 100, 100);
        p.at(51, 51) = 10100;
        for (auto z : c.zeros) p.at(z.first, z.second) = 0;
        EXPECT_EQ(search(p).size(), c.spots) << c.what;
    }
    Pixels dark(100, 100, 0);
    dark.at(51, 51) = 10100;
    EXPECT_TRUE(search(dark).empty()) << "spot on a zero background";
}

TEST(PeakSearch, FourSaturatedPixelsAreToleratedFiveAreNot) {
    for (unsigned last : {54999u, 55000u}) {
        Pixels p(100, 100, 100);
        p.at(51, 51) = 60000;
        // With the centre at 60000 these make four pixels at or above 55000. The last pixel
        // decides: 54999 leaves the count at four, 55000 makes it five.
        p.at(49, 51) = p.at(53, 51) = p.at(51, 49) = 55000;
        p.at(51, 53) = last;
        EXPECT_EQ(search(p).size(), last < 55000 ? 1u : 0u) << last;
    }
}

TEST(PeakSearch, SpotsWhoseCentreFallsInTheMarginAreDropped) {
    // A bright pixel with a dimmer one beside it; the grid finds the pair
    // from the dimmer pixel or the bright one, and the centroid rounds to
    // the bright one's column (or row).
    struct Case {
        // In a 100 pixel frame centres from 6 to 93 are kept, so 5 and 94 are the first positions
        // to be dropped on either side.
        int bright, dim;
        std::size_t spots;
    } cases[] = {{5, 6, 0}, {6, 7, 1}, {93, 92, 1}, {94, 93, 0}};
    for (const Case& c : cases)
        for (bool rows : {false, true}) {
            Pixels p(100, 100, 100);
            (rows ? p.at(51, c.bright) : p.at(c.bright, 51)) = 10100;
            (rows ? p.at(51, c.dim) : p.at(c.dim, 51)) = 5000;
            EXPECT_EQ(search(p).size(), c.spots) << c.bright << (rows ? " as row" : " as column");
        }
}

TEST(PeakSearch, CloseSpotsMergeIntoTheStronger) {
    // Lone pixels at (30, 30), found first, and (36, 36): 6 pixels apart.
    struct Case {
        unsigned first, second;
        // The separation is counted per axis. The straight-line distance between the two spots is
        // about 8.5, which a limit of 7 would not merge, but they differ by 6 in each axis and do
        // merge.
        int minDist;
        std::vector<float> survivorsX;
    } cases[] = {
        {10100, 5100, 7, {30}},     {5100, 10100, 7, {36}},
        {10100, 10100, 7, {36}},     // equal scores: the one found later stays
        {10100, 5100, 6, {30, 36}},  // the distance test is strict
        {10100, 5100, 0, {30, 36}},  // no merging
    };
    for (const Case& c : cases) {
        Pixels p(100, 100, 100);
        p.at(30, 30) = c.first;
        p.at(36, 36) = c.second;
        auto spots = search(p, 0, 1.0f, c.minDist);
        ASSERT_EQ(spots.size(), c.survivorsX.size()) << c.first << " " << c.second << " " << c.minDist;
        for (std::size_t i = 0; i < spots.size(); ++i) EXPECT_EQ(spots[i].x, c.survivorsX[i]);
    }
}

TEST(PeakSearch, BlobFoundFromSeveralGridPointsIsKeptOnce) {
    // The grid points (30, 30) and (36, 30) are both local maxima of the
    // coarse grid, and both refine to the bright pixel between them.
    Pixels p(60, 60, 100);
    p.at(33, 31) = 10000;
    p.at(30, 30) = p.at(36, 30) = 500;
    // A minDist of 0 turns merging off and exposes the duplicate. The default of 3 then removes
    // it, because the two copies lie at distance 0.
    auto unmerged = search(p, 0, 1.0f, 0);
    ASSERT_EQ(unmerged.size(), 2u);
    EXPECT_EQ(unmerged[0].x, unmerged[1].x);
    EXPECT_EQ(unmerged[0].y, unmerged[1].y);
    auto merged = search(p);
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].x, 33.0f);
    EXPECT_EQ(merged[0].snr, unmerged[0].snr);
}

TEST(PeakSearch, MaxSpotsKeepsTheStrongestInDescendingOrder) {
    Pixels p(120, 120, 100);
    // Multiplying by 5 modulo 8 visits each row once, so the spots share no row or column and stay
    // at least 12 pixels apart. Strength rises with the column but is shuffled over the rows: the
    // first five in either direction are not the five strongest, so cutting the list before
    // sorting it would fail here.
    for (int i = 0; i < 8; ++i) p.at(12 + 12 * i, 12 + 12 * ((i * 5) % 8)) = 1100 + 1000 * i;
    auto all = search(p, 0);
    ASSERT_EQ(all.size(), 8u);
    for (std::size_t i = 1; i < all.size(); ++i) EXPECT_GT(all[i - 1].snr, all[i].snr);
    EXPECT_EQ(all[0].snr, loneScore(100, 8000));
    auto five = search(p, 5);
    ASSERT_EQ(five.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(five[i].snr, all[i].snr);
        EXPECT_EQ(five[i].x, all[i].x);
    }
    EXPECT_EQ(search(p, 8).size(), 8u);
    EXPECT_EQ(search(p, 100).size(), 8u);
}

TEST(PeakSearch, ThresholdIsStrictAndDefaultsToOne) {
    Pixels p(100, 100, 100);
    p.at(51, 51) = 10100;
    const float score = loneScore(100, 10000);
    EXPECT_TRUE(search(p, 0, score).empty()) << "a score equal to the threshold";
    // The nearest float below the score is already enough to let the spot through.
    EXPECT_EQ(search(p, 0, std::nextafter(score, 0.0f)).size(), 1u);

    // Weak spots scoring about 0.8 and 1.5: thresholds of 0 and below act as 1.
    Pixels weak(100, 100, 100);
    weak.at(30, 30) = 100 + 57;
    weak.at(60, 60) = 100 + 108;
    struct Case {
        // NAN has to be replaced by 1 as well. Left in a comparison, which is false for NAN, it
        // would pass both spots or neither, not the one expected.
        float threshold;
        std::size_t spots;
    } cases[] = {{0.5f, 2}, {1.0f, 1}, {0.0f, 1}, {-5.0f, 1}, {1.6f, 0}, {NAN, 1}};
    for (const Case& c : cases) EXPECT_EQ(search(weak, 0, c.threshold).size(), c.spots) << c.threshold;
}

TEST(PeakSearch, CentroidsOfManySpotsComeBackWithinATenthOfAPixel) {
    Pixels p(230, 230, 10);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> offset(-0.8, 0.8);
    struct Truth {
        double x, y;
        bool found;
    };
    std::vector<Truth> truth;
    for (int gy = 0; gy < 10; ++gy)
        for (int gx = 0; gx < 10; ++gx) {
            // Braced initialisers are evaluated left to right, so x takes its offset before y and
            // the fixed seed gives repeatable pairs. Centres stay at least 19.4 pixels apart along
            // an axis (21 less twice 0.8).
            Truth t{18 + 21 * gx + offset(random), 18 + 21 * gy + offset(random), false};
            p.gaussian(t.x, t.y, 3000 + 40 * (gx + 10 * gy), 1.0);
            truth.push_back(t);
        }
    auto spots = search(p);
    ASSERT_EQ(spots.size(), truth.size());
    for (const dps_spot& s : spots) {
        int matches = 0;
        for (Truth& t : truth)
            if (std::fabs(s.x - t.x) < 0.1 && std::fabs(s.y - t.y) < 0.1) {
                ++matches;
                t.found = true;
            }
        // Exactly one match for each spot, equal counts and every truth marked as found together
        // prove a one-to-one pairing. Without the found flags, two spots on one truth could hide a
        // missed one.
        EXPECT_EQ(matches, 1) << s.x << ", " << s.y;
    }
    for (const Truth& t : truth) EXPECT_TRUE(t.found) << t.x << ", " << t.y;
}

TEST(PeakSearch, HostilePixelValuesStayInsideTheFrame) {
    // Values of 2^31 and above weigh negatively in the centroid; the search
    // must neither crash nor return positions outside the frame.
    Pixels p(90, 70, 0);
    std::mt19937 random(3);
    for (unsigned& v : p.v) v = static_cast<unsigned>(random());
    for (int minDist : {0, 3, 1000}) {
        auto spots = search(p, 0, 0.5f, minDist);
        for (const dps_spot& s : spots) {
            // These are the positions that round to an allowed centre, 6 to 83 across and 6 to 63
            // down. Halves round up here, so 5.5 becomes 6 and is allowed, while 83.5 becomes 84
            // and is not; hence one inclusive and one strict bound.
            EXPECT_GE(s.x, 5.5f);
            EXPECT_LT(s.x, 90 - 6.5f);
            EXPECT_GE(s.y, 5.5f);
            EXPECT_LT(s.y, 70 - 6.5f);
        }
    }
}

TEST(Centroid, TwoPassesRoundingHalvesAwayFromZero) {
    // Row 30 only: weights at columns 21, 24, 26 and 27.  The first pass
    // around 21 sees 21 and 24: 22.5, rounded to 23.  The second pass around
    // 23 sees 21, 24 and 26: 71 / 3, and is final (a third around 24 would
    // also see 27).
    Pixels p(60, 60, 0);
    for (int c : {21, 24, 26, 27}) p.at(c, 30) = 100;
    double x = 0, y = 0;
    KT::dps_centroid(p.v.data(), p.nx, p.ny, 21, 30, &x, &y, 7, 7);
    // This also pins the rounding rule. Rounding 22.5 to the even 22 would put the second window
    // at 19 to 25, miss column 26 and leave the result at 22.5.
    EXPECT_DOUBLE_EQ(x, 71.0 / 3);
    EXPECT_DOUBLE_EQ(y, 30);

    // A centroid that rounds back to the start is kept from the first pass.
    Pixels q(60, 60, 0);
    q.at(30, 30) = 300;
    q.at(31, 31) = 100;
    KT::dps_centroid(q.v.data(), q.nx, q.ny, 30, 30, &x, &y, 7, 7);
    // The weights 300 and 100 give (3 * 30 + 31) / 4 = 30.25 on each axis, which rounds back to
    // 30.
    EXPECT_DOUBLE_EQ(x, 30.25);
    EXPECT_DOUBLE_EQ(y, 30.25);

    // No weight: the start position; the window is clipped at the frame edge.
    KT::dps_centroid(q.v.data(), q.nx, q.ny, 10, 12, &x, &y, 7, 7);
    // Both outputs still held 30.25 from the call before, so this also shows that they are written
    // when the window holds no weight.
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 12);
    q.at(0, 0) = 5;
    q.at(2, 0) = 5;
    KT::dps_centroid(q.v.data(), q.nx, q.ny, 1, 1, &x, &y, 7, 7);
    // The window around (1, 1) would begin at -2 and is cut to start at 0. Equal weights at
    // columns 0 and 2 of row 0 average to (1, 0).
    EXPECT_DOUBLE_EQ(x, 1);
    EXPECT_DOUBLE_EQ(y, 0);
}

TEST(RejectEdge, MarginAndZeroPixels) {
    Pixels p(40, 30, 7);
    struct Case {
        // A result of 1 means rejected. Columns 6 to 33 and rows 6 to 23 pass, that is, up to the
        // size less 7.
        int c, r, expected;
    } cases[] = {{5, 15, 1}, {6, 15, 0}, {33, 15, 0}, {34, 15, 1}, {20, 5, 1}, {20, 6, 0}, {20, 23, 0}, {20, 24, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(KT::dps_reject_edge(p.v.data(), 40, 30, c.c, c.r), c.expected) << c.c << "," << c.r;
    p.at(15, 10) = 0;
    EXPECT_EQ(KT::dps_reject_edge(p.v.data(), 40, 30, 20, 15), 0);
    // The two zeros sit in opposite corners of the box around (20, 15), which covers columns 15 to
    // 25 and rows 10 to 20. One zero is tolerated, the second rejects.
    p.at(25, 20) = 0;
    EXPECT_EQ(KT::dps_reject_edge(p.v.data(), 40, 30, 20, 15), 1);
    EXPECT_EQ(KT::dps_reject_edge(p.v.data(), 40, 30, 19, 15), 0) << "second zero one column outside";
}

TEST(CompareSnr, DescendingOrder) {
    dps_spot low{0, 0, 1.5f}, high{0, 0, 2.5f};
    // A positive result places the first argument after the second, so a sort using this
    // comparison puts the higher score first.
    EXPECT_EQ(KT::dps_compare_snr(&low, &high), 1);
    EXPECT_EQ(KT::dps_compare_snr(&high, &low), -1);
    EXPECT_EQ(KT::dps_compare_snr(&low, &low), 0);
}

}  // namespace
