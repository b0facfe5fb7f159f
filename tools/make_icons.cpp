// Writes the application icon in the hicolor theme sizes, enlarged from the
// program's own 32x32 window icon (nearest neighbour keeps the pixel look):
//   make_icons OUTDIR   ->  OUTDIR/hicolor/NxN/apps/vandrel.png
#include <stb/stb_image_write.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/app.h"

// Creates every prefix of the path that ends before a '/', then the full path. An existing
// directory (EEXIST) counts as success. The loop starts at index 1 so that the leading '/' of an
// absolute path never yields an empty name.
static bool makeDirs(const std::string& path) {
    for (size_t i = 1; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/') {
            std::string part = path.substr(0, i);
            if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
        }
    return true;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icons OUTDIR\n");
        return 2;
    }
    // The source is 32x32 RGBA, four bytes per pixel, in row order.
    const std::vector<unsigned char> src = qd::buildAppIconPixels();
    const int n = 32;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        std::vector<unsigned char> img(size_t(size) * size * 4);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                for (int c = 0; c < 4; ++c)
                    img[(size_t(y) * size + x) * 4 + c] = src[(size_t(y * n / size) * n + x * n / size) * 4 + c];
        std::string dir = std::string(argv[1]) + "/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
        // The row stride is size*4 bytes, matching the layout of img.
        if (!makeDirs(dir) || !stbi_write_png((dir + "/vandrel.png").c_str(), size, size, 4, img.data(), size * 4)) {
            std::fprintf(stderr, "make_icons: cannot write %s/vandrel.png\n", dir.c_str());
            return 1;
        }
    }
    return 0;
}
