// The 32x32 window icon: a yellow square with the product's initial, slightly rotated.
#include <GLFW/glfw3.h>

#include <cmath>

#include "app/app.h"

namespace qd {

// 5x7 capital V, one row per byte, bit 4 = leftmost column.
static const unsigned char kInitial[7] = {0x11, 0x11, 0x11, 0x11, 0x0A, 0x0A, 0x04};

std::vector<unsigned char> buildAppIconPixels() {
    const int n = 32;
    std::vector<unsigned char> px(n * n * 4);
    auto put = [&](int x, int y, unsigned char r, unsigned char g, unsigned char b) {
        unsigned char* p = &px[size_t(y * n + x) * 4];
        p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
    };
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) put(x, y, 0x4C, 0x4E, 0x4E);
    for (int y = 3; y <= 28; ++y)
        for (int x = 3; x <= 28; ++x) put(x, y, 0xE0, 0xE0, 0x50);
    const double c = 0.990216, s = 0.13954312;
    for (int r = 0; r < 7; ++r)
        for (int col = 0; col < 5; ++col) {
            if (!(kInitial[r] & (0x10 >> col))) continue;
            for (int y = 6 + 3 * r; y <= 8 + 3 * r; ++y)
                for (int x = 8 + 3 * col; x <= 10 + 3 * col; ++x) {
                    int xr = int(std::lround(c * (x - 16) + s * (y - 16) + 16));
                    int yr = int(std::lround(c * (y - 16) - s * (x - 16) + 16));
                    if (xr >= 0 && xr < n && yr >= 0 && yr < n) put(xr, yr, 0x4C, 0x4E, 0x4E);
                }
        }
    return px;
}

void setAppWindowIcon(GLFWwindow* window) {
    std::vector<unsigned char> px = buildAppIconPixels();
    GLFWimage img{32, 32, px.data()};
    glfwSetWindowIcon(window, 1, &img);
}

}  // namespace qd
