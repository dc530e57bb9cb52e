// Plane geometry: the circle through three points and point-in-polygon tests.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>

#include "frame/Kestrane"
#include "test_support.h"

namespace {

// Checks the plane geometry functions on small tables of points with known answers. fitCircle
// writes centre and radius through pointers and returns 0, or returns 1 when two points lie too
// close along an axis. The inside tests take their corners as flat x, y arrays, and the quad's
// answers follow from splitting it into two triangles. A null pointer makes these functions throw.
TEST(FitCircle, CentreIsEquidistantFromTheThreePoints) {
    // The square of 1000.5 is about 1001000, where neighbouring floats are 1/16 apart, so float
    // arithmetic would lose much of the small differences between the points.
    struct Case {
        float x0, y0, x1, y1, x2, y2;
    } cases[] = {{0, 0, 10, 5, 4, 12}, {-30.5f, 2, 14, -40, 55, 61.25f}, {0, 0, 1, 1, 2, 3},
                  // Far from the origin: the squares need more than single precision.
                  {1000.5f, 1000.25f, 1003.75f, 1001.5f, 1002.25f, 1004.125f},
                  {3000.3f, 2000.7f, 3010.1f, 2003.9f, 3004.6f, 2012.2f}};
    for (const Case& c : cases) {
        float x = -1, y = -1, r = -1;
        ASSERT_EQ(KT::fitCircle(c.x0, c.y0, c.x1, c.y1, c.x2, c.y2, &x, &y, &r), 0);
        for (auto pt : {std::pair<float, float>{c.x0, c.y0}, {c.x1, c.y1}, {c.x2, c.y2}})
            EXPECT_NEAR(std::hypot(pt.first - x, pt.second - y), r, 1e-4 * r) << c.x0 << " " << c.y0;
    }
    // A known circle: centre (3, -2), radius 5.
    float x, y, r;
    ASSERT_EQ(KT::fitCircle(8, -2, 0, 2, -1, -5, &x, &y, &r), 0);
    EXPECT_FLOAT_EQ(x, 3);
    EXPECT_FLOAT_EQ(y, -2);
    EXPECT_FLOAT_EQ(r, 5);
}

TEST(FitCircle, PointsCloserThanOneOnAnAxisAreRefused) {
    struct Case {
        float x0, y0, x1, y1, x2, y2;
    } cases[] = {
        {0, 0, 0.5f, 10, 20, 30},   // x0 and x1
        {0, 0, 10, 10, 10.9f, 30},  // x1 and x2
        {0, 0, 10, 10, 0.99f, 30},  // x2 and x0
        {0, 0, 10, 0.5f, 20, 30},   // y values
        {0, 5, 10, 20, 20, 5.25f},
    };
    for (const Case& c : cases) {
        // Marker values show that a refused call leaves its outputs unwritten.
        float x = 7, y = 8, r = 9;
        EXPECT_EQ(KT::fitCircle(c.x0, c.y0, c.x1, c.y1, c.x2, c.y2, &x, &y, &r), 1) << c.x0 << " " << c.x2;
        EXPECT_EQ(x, 7);
        EXPECT_EQ(y, 8);
        EXPECT_EQ(r, 9);
    }
    float x, y, r;
    EXPECT_EQ(KT::fitCircle(0, 0, 1, 1, 2, 3, &x, &y, &r), 0) << "a difference of exactly 1 passes";
}

TEST(FitCircle, CollinearPointsGiveNoFiniteCircle) {
    float x, y, r;
    // Each pair is at least 10 apart on both axes, so the closeness check passes and the call
    // returns 0. The return value does not reveal collinear points; the outputs do, and one
    // non-finite value is enough.
    ASSERT_EQ(KT::fitCircle(0, 0, 10, 10, 20, 20, &x, &y, &r), 0);
    EXPECT_FALSE(std::isfinite(x) && std::isfinite(y) && std::isfinite(r));
}

TEST(InsideTriangle, EdgesAndVertices) {
    // The answers fit P = A + u*AB + v*AC with u > 0, v > 0 and u + v <= 1. Point (5, 5) has 0.5 +
    // 0.5 = 1 and is inside, (6, 5) has 1.1 and is not, and points on AB or AC have a zero weight.
    int triangle[6] = {0, 0, 10, 0, 0, 10};  // A, B, C
    struct Case {
        int x, y;
        bool inside;
        const char* what;
    } cases[] = {
        {2, 2, true, "interior"},   {5, 0, false, "on AB"},     {0, 5, false, "on AC"},
        {5, 5, true, "on BC"},      {0, 0, false, "vertex A"},  {10, 0, false, "vertex B"},
        {0, 10, false, "vertex C"}, {6, 5, false, "beyond BC"}, {-1, 2, false, "left of AC"},
        {9, 1, true, "near B"},
    };
    for (const Case& c : cases) EXPECT_EQ(KT::isInsideTriangle(triangle, c.x, c.y), c.inside) << c.what;

    int flat[6] = {0, 0, 5, 5, 10, 10};
    for (auto pt : {std::pair<int, int>{5, 5}, {3, 3}, {1, 2}})
        EXPECT_FALSE(KT::isInsideTriangle(flat, pt.first, pt.second)) << "degenerate triangle";
}

TEST(InsideTriangle, ExtremeCoordinatesWrapInsteadOfOverflowing) {
    // INT_MAX - INT_MIN does not fit an int, and signed overflow is undefined behaviour.
    int huge[6] = {INT_MIN, INT_MIN, INT_MAX, INT_MIN, INT_MIN, INT_MAX};
    KT::isInsideTriangle(huge, INT_MAX, INT_MAX);  // any answer, but no overflow
    KT::isInsideTriangle(huge, 0, 0);
}

TEST(InsideQuad, SplitAlongTheFirstDiagonal) {
    // The triangles are corners 0, 1, 2 and 0, 2, 3. Both leave out their edges through corner 0,
    // so (5, 5) on the shared diagonal belongs to neither, while (10, 5) and (5, 10) lie on edges
    // that count.
    int square[8] = {0, 0, 10, 0, 10, 10, 0, 10};
    struct Case {
        int x, y;
        bool inside;
    } cases[] = {{5, 2, true},   {2, 5, true},  {5, 5, false}, {8, 8, false},
                 {11, 5, false}, {5, 10, true}, {10, 5, true}};
    for (const Case& c : cases) EXPECT_EQ(KT::isInsideQuad(square, c.x, c.y), c.inside) << c.x << "," << c.y;
}

}  // namespace

// Null inputs and outputs of the free functions are refused, not dereferenced.
TEST(PlaneGeometry, NullPointersAreRefused) {
    float x = 0, y = 0, r = 0;
    int quad[8] = {0, 0, 10, 0, 10, 10, 0, 10};
    // The third entry combines three equal points with a null radius. It must throw rather than
    // return 1, so the null check has to come before the distance check.
    const struct {
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {[&] { KT::fitCircle(0, 0, 10, 5, 20, 30, nullptr, &y, &r); }, "fitCircle: NULL pointer"},
        {[&] { KT::fitCircle(0, 0, 10, 5, 20, 30, &x, nullptr, &r); }, "fitCircle: NULL pointer"},
        {[&] { KT::fitCircle(0, 0, 0, 0, 0, 0, &x, &y, nullptr); }, "fitCircle: NULL pointer"},
        {[&] { KT::isInsideTriangle(nullptr, 1, 1); }, "isInsideTriangle: NULL pointer"},
        {[&] { KT::isInsideQuad(nullptr, 1, 1); }, "isInsideQuad: NULL pointer"},
        {[&] { KT::byteSwap(static_cast<unsigned short*>(nullptr)); }, "byteSwap: NULL pointer"},
        {[&] { KT::byteSwap(static_cast<unsigned int*>(nullptr)); }, "byteSwap: NULL pointer"},
    };
    testing::internal::CaptureStdout();
    for (const auto& c : cases) EXPECT_EQ(kt_test::thrownMessage(c.call), c.message);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(KT::isInsideQuad(quad, 7, 2));
}
