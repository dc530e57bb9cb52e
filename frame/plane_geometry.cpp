// Plane geometry on detector coordinates: the circle through three points
// and point-in-triangle / point-in-quadrilateral tests.
#include <cmath>

#include "frame/Kestrane"

namespace KT {

int fitCircle(float x0, float y0, float x1, float y1, float x2, float y2, float* x, float* y, float* r) {
    if (std::fabs(x0 - x1) < 1 || std::fabs(x1 - x2) < 1 || std::fabs(x2 - x0) < 1) return 1;
    if (std::fabs(y0 - y1) < 1 || std::fabs(y1 - y2) < 1 || std::fabs(y2 - y0) < 1) return 1;
    // Cramer's rule on the two perpendicular bisectors a*x + c*y = E, b*x + d*y = F.
    float a = 2 * (x0 - x1), c = 2 * (y0 - y1), b = 2 * (x1 - x2), d = 2 * (y1 - y2);
    float E = x0 * x0 - x1 * x1 + y0 * y0 - y1 * y1;
    float F = x1 * x1 - x2 * x2 + y1 * y1 - y2 * y2;
    float D = a * d - c * b;
    *x = (E * d - F * c) / D;
    *y = (a * F - E * b) / D;
    *r = std::sqrt((x0 - *x) * (x0 - *x) + (y0 - *y) * (y0 - *y));
    return 0;
}

bool isInsideTriangle(int* triangle, int pointX, int pointY) {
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
    int first[6] = {quad[0], quad[1], quad[2], quad[3], quad[4], quad[5]};
    if (isInsideTriangle(first, pointX, pointY)) return true;
    int second[6] = {quad[0], quad[1], quad[4], quad[5], quad[6], quad[7]};
    return isInsideTriangle(second, pointX, pointY);
}

}  // namespace KT
