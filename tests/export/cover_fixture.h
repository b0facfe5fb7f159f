// Cover images for the export tests, written with stb_image_write.
#pragma once
#include <stb/stb_image_write.h>

#include <string>
#include <vector>

namespace qdtest {

// A w x h RGB gradient written as PNG (or JPEG when jpeg is set).
inline bool writeCover(const std::string& path, int w, int h, bool jpeg = false) {
    std::vector<unsigned char> rgb((size_t)w * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &rgb[((size_t)y * w + x) * 3];
            p[0] = (unsigned char)(x * 255 / (w > 1 ? w - 1 : 1));
            p[1] = (unsigned char)(y * 255 / (h > 1 ? h - 1 : 1));
            p[2] = 90;
        }
    return jpeg ? stbi_write_jpg(path.c_str(), w, h, 3, rgb.data(), 90) != 0
                : stbi_write_png(path.c_str(), w, h, 3, rgb.data(), w * 3) != 0;
}

// A w x h JPEG of noise at full quality: an ordinary photo-sized cover of a few
// hundred kilobytes.
inline bool writeNoiseJpeg(const std::string& path, int w, int h) {
    std::vector<unsigned char> rgb((size_t)w * h * 3);
    uint32_t x = 12345;
    for (unsigned char& c : rgb) {
        x = x * 1664525u + 1013904223u;
        c = (unsigned char)(x >> 24);
    }
    return stbi_write_jpg(path.c_str(), w, h, 3, rgb.data(), 100) != 0;
}

}  // namespace qdtest
