/*
 * Converts between image files and straight-alpha RGBA pixels in memory. Loading and SVG drawing
 * copy the library's pixels into an RgbaImage and free the library's own buffers, so the result
 * owns its data. Writing encodes the whole PNG in memory before touching the file. The two helpers
 * at the end change an image in place and expect its size and pixel array to agree.
 */
#include "engine/render/gl/ImageFiles.h"

#include <fmt/format.h>
#include <librsvg/rsvg.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace rr {

RgbaImage loadImageFile(const std::filesystem::path& file) {
    int w = 0, h = 0, channels = 0;
    // The final 4 makes stb expand every file to RGBA, whatever channels it holds, so the copy
    // below can count on four bytes a pixel.
    stbi_uc* data = stbi_load(file.c_str(), &w, &h, &channels, 4);
    if (!data)
        throw std::runtime_error(
            fmt::format("cannot read the image {}: {}", file.string(), stbi_failure_reason()));
    RgbaImage img;
    img.width = w;
    img.height = h;
    img.pixels.assign(data, data + static_cast<size_t>(w) * h * 4);
    stbi_image_free(data);
    return img;
}

RgbaImage rasterizeSvg(const std::filesystem::path& file, int width, int height) {
    // Checked before anything is allocated. The largest size accepted, 8192 x 8192, takes
    // 268,435,456 bytes of pixels.
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192)
        throw std::runtime_error(
            fmt::format("cannot draw {} at {} x {} pixels", file.string(), width, height));
    GError* error = nullptr;
    RsvgHandle* svg = rsvg_handle_new_from_file(file.c_str(), &error);
    if (!svg) {
        const std::string why = error ? error->message : "unreadable";
        if (error) g_error_free(error);
        throw std::runtime_error(fmt::format("cannot read the SVG {}: {}", file.string(), why));
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    const RsvgRectangle viewport{0, 0, static_cast<double>(width), static_cast<double>(height)};
    // Scale the document to the whole viewport, whatever its aspect.
    double docW = 0, docH = 0;
    bool drawn = false;
    // A document with a size of its own is stretched on each axis separately: 100 x 50 drawn at
    // 200 x 200 scales by 2 and 4. Without a usable size, librsvg fits it to the viewport itself.
    if (rsvg_handle_get_intrinsic_size_in_pixels(svg, &docW, &docH) && docW > 0 && docH > 0) {
        cairo_scale(cr, width / docW, height / docH);
        const RsvgRectangle doc{0, 0, docW, docH};
        drawn = rsvg_handle_render_document(svg, cr, &doc, &error);
    } else {
        drawn = rsvg_handle_render_document(svg, cr, &viewport, &error);
    }
    // The context and document are released before the result is checked, leaving only the surface
    // for both paths below to free. It must outlive the pixel copy.
    cairo_destroy(cr);
    g_object_unref(svg);
    if (!drawn) {
        const std::string why = error ? error->message : "drawing failed";
        if (error) g_error_free(error);
        cairo_surface_destroy(surface);
        throw std::runtime_error(fmt::format("cannot draw the SVG {}: {}", file.string(), why));
    }
    // Cairo requires a flush before its pixels are read directly, so that pending drawing reaches
    // memory.
    cairo_surface_flush(surface);
    RgbaImage img;
    img.width = width;
    img.height = height;
    img.pixels.resize(static_cast<size_t>(width) * height * 4);
    const unsigned char* src = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Cairo keeps premultiplied native-endian ARGB words; we keep straight RGBA bytes.
    for (int y = 0; y < height; ++y) {
        // Rows are found by the stride in bytes, which may be more than width * 4. Reading whole
        // words makes the shifts below independent of byte order.
        const auto* row = reinterpret_cast<const uint32_t*>(src + static_cast<size_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            const uint32_t p = row[x];
            const uint32_t a = p >> 24;
            uint8_t* out = img.pixels.data() + (static_cast<size_t>(y) * width + x) * 4;
            // Divides the alpha back out, rounding to nearest: 64 at alpha 128 gives (16320 + 64)
            // / 128 = 128. Zero alpha would divide by zero, so it yields black, and the cap keeps
            // the result within a byte.
            auto un = [a](uint32_t c) -> uint8_t {
                return a == 0
                           ? 0
                           : static_cast<uint8_t>(std::min<uint32_t>(255, (c * 255 + a / 2) / a));
            };
            out[0] = un((p >> 16) & 0xFF);
            out[1] = un((p >> 8) & 0xFF);
            out[2] = un(p & 0xFF);
            out[3] = static_cast<uint8_t>(a);
        }
    }
    cairo_surface_destroy(surface);
    return img;
}

void writePng(const std::filesystem::path& file, const RgbaImage& image) {
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    if (ec)
        throw std::runtime_error(fmt::format("cannot write {}: cannot make its folder: {}",
                                             file.string(), ec.message()));
    // Encoded in memory and written by us: stb's own file writer does not
    // notice a failed write (a full disk would leave a broken picture behind
    // while we said it was saved).
    std::string png;
    // Captures nothing so that it converts to the plain function pointer stb takes; the string
    // arrives through the context argument. Appending works however many pieces the encoder
    // delivers.
    auto append = [](void* out, void* data, int size) {
        static_cast<std::string*>(out)->append(static_cast<const char*>(data),
                                               static_cast<size_t>(size));
    };
    if (!stbi_write_png_to_func(append, &png, image.width, image.height, 4, image.pixels.data(),
                                image.width * 4))
        throw std::runtime_error(
            fmt::format("cannot write {}: the picture cannot be encoded", file.string()));
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(png.data(), static_cast<std::streamsize>(png.size()));
    // Closing flushes the buffered bytes, so a failure there shows up only afterwards. The one
    // test also covers a failed open or write, as the stream's fail state persists.
    out.close();
    if (out.fail())
        throw std::runtime_error(
            fmt::format("cannot write {}: {}", file.string(), std::strerror(errno ? errno : EIO)));
}

// Rounds to nearest: 200 at alpha 128 becomes (25600 + 127) / 255 = 100. Alpha itself is kept, so
// a second call would darken the colours again.
void premultiplyAlpha(RgbaImage& image) {
    for (size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
        const unsigned a = image.pixels[i + 3];
        for (int c = 0; c < 3; ++c)
            image.pixels[i + c] = static_cast<uint8_t>((image.pixels[i + c] * a + 127) / 255);
    }
}

void flipRows(RgbaImage& image) {
    const size_t row = static_cast<size_t>(image.width) * 4;
    std::vector<uint8_t> tmp(row);
    // Swaps rows from both ends inwards through a one-row buffer. With 5 rows, 0 trades with 4 and
    // 1 with 3, while the middle one stays.
    for (int y = 0; y < image.height / 2; ++y) {
        uint8_t* a = image.pixels.data() + y * row;
        uint8_t* b = image.pixels.data() + (image.height - 1 - y) * row;
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
}

}  // namespace rr
