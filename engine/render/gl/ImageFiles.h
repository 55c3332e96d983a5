#pragma once

// Pixels in and out: PNG files (stb_image, stb_image_write) and SVG files
// rasterized at the size they are shown (librsvg). Images are RGBA, 8 bits a
// channel, straight alpha, the top row first. Each throws std::runtime_error
// naming the file and what went wrong.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace rr {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4

    const uint8_t* pixel(int x, int y) const {
        return pixels.data() + (static_cast<size_t>(y) * width + x) * 4;
    }
};

RgbaImage loadImageFile(const std::filesystem::path& file);
// The document scaled to fill width x height.
RgbaImage rasterizeSvg(const std::filesystem::path& file, int width, int height);
// Creates missing parent folders.
void writePng(const std::filesystem::path& file, const RgbaImage& image);

void premultiplyAlpha(RgbaImage& image);
void flipRows(RgbaImage& image);

}  // namespace rr
