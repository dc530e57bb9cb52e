// Plane geometry on detector coordinates: the circle through three points
// and point-in-triangle / point-in-quadrilateral tests.
#include <cmath>

#include "frame/Kestrane"

namespace KT {

int fitCircle(float x0, float y0, float x1, float y1, float x2, float y2, float* x, float* y, float* r) {
    for (const float* out : {x, y, r}) refuseNullPointer(out, "fitCircle");
    // Differences, squares and products in double (exact for the differences
    // of two floats); only E, F and D are rounded to single precision.
    const double dx0 = x0, dy0 = y0, dx1 = x1, dy1 = y1, dx2 = x2, dy2 = y2;
    if (std::fabs(dx0 - dx1) < 1 || std::fabs(dx1 - dx2) < 1 || std::fabs(dx2 - dx0) < 1) return 1;
    if (std::fabs(dy0 - dy1) < 1 || std::fabs(dy1 - dy2) < 1 || std::fabs(dy2 - dy0) < 1) return 1;
    // Cramer's rule on the two perpendicular bisectors a*x + c*y = E, b*x + d*y = F.
    const double a = 2 * (dx0 - dx1), c = 2 * (dy0 - dy1), b = 2 * (dx1 - dx2), d = 2 * (dy1 - dy2);
    const float E = static_cast<float>(dx0 * dx0 - dx1 * dx1 + dy0 * dy0 - dy1 * dy1);
    const float F = static_cast<float>(dx1 * dx1 - dx2 * dx2 + dy1 * dy1 - dy2 * dy2);
    const float D = static_cast<float>(a * d - c * b);
    *x = static_cast<float>((E * d - F * c) / D);
    *y = static_cast<float>((a * F - E * b) / D);
    const double ex = dx0 - *x, ey = dy0 - *y;
    *r = static_cast<float>(std::sqrt(ex * ex + ey * ey));
    return 0;
}

bool isInsideTriangle(int* triangle, int pointX, int pointY) {
    refuseNullPointer(triangle, "isInsideTriangle");
    // Differences and dot products are formed in 32 bits (wrapping like the
    // C integers they always were, without signed overflow), then the dot
    // products are taken as doubles.
    auto minus = [](int a, int b) { return static_cast<int>(static_cast<unsigned>(a) - static_cast<unsigned>(b)); };
    const int ax = triangle[0], ay = triangle[1];
    const int gx = minus(triangle[4], ax), gy = minus(triangle[5], ay);  // C - A
    const int hx = minus(triangle[2], ax), hy = minus(triangle[3], ay);  // B - A
    const int qx = minus(pointX, ax), qy = minus(pointY, ay);            // P - A
    auto dot = [](int ux, int uy, int vx, int vy) {
        unsigned sum = static_cast<unsigned>(ux) * static_cast<unsigned>(vx) +
                       static_cast<unsigned>(uy) * static_cast<unsigned>(vy);
        return static_cast<double>(static_cast<int>(sum));
    };
    const double gg = dot(gx, gy, gx, gy), gh = dot(gx, gy, hx, hy), gq = dot(gx, gy, qx, qy);
    const double hh = dot(hx, hy, hx, hy), hq = dot(hx, hy, qx, qy);
    const double denominator = gg * hh - gh * gh;
    const double u = (hh * gq - gh * hq) / denominator;  // weight of C
    const double v = (gg * hq - gh * gq) / denominator;  // weight of B
    return u > 0 && v > 0 && u < 1 && v < 1 && u + v <= 1;
}

bool isInsideQuad(int* quad, int pointX, int pointY) {
    refuseNullPointer(quad, "isInsideQuad");
    int first[6] = {quad[0], quad[1], quad[2], quad[3], quad[4], quad[5]};
    if (isInsideTriangle(first, pointX, pointY)) return true;
    int second[6] = {quad[0], quad[1], quad[4], quad[5], quad[6], quad[7]};
    return isInsideTriangle(second, pointX, pointY);
}

}  // namespace KT
