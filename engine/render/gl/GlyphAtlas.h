#pragma once

// Glyphs of one font rasterized on demand at the pixel sizes texts are shown
// at (stb_truetype), packed into one single-channel texture, so a label is
// crisp at any window size. When the texture fills up it is cleared at the
// start of the next frame and glyphs are rasterized again as they are met.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/render/gl/FontFile.h"

namespace rr {

class GlyphAtlas {
public:
    static constexpr int kSize = 2048;

    struct Glyph {
        // Pixels from the pen position on the baseline, y down.
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
        float advance = 0;
        bool visible = false;  // false for spaces and glyphs that did not fit
    };
    struct Metrics {
        float ascent = 0;   // above the baseline, pixels
        float descent = 0;  // below it, positive
        float lineHeight = 0;
    };

    // Reads the font; throws std::runtime_error naming the file. Needs a
    // current GL context.
    explicit GlyphAtlas(const std::filesystem::path& fontFile);
    ~GlyphAtlas();
    GlyphAtlas(const GlyphAtlas&) = delete;
    GlyphAtlas& operator=(const GlyphAtlas&) = delete;

    // Clears the texture if it overflowed during the last frame.
    void beginFrame();
    const Glyph& glyph(uint32_t codepoint, int pixelSize);
    float kerning(uint32_t left, uint32_t right, int pixelSize) const;
    Metrics metrics(int pixelSize) const;
    unsigned texture() const { return texture_; }
    const FontFile& font() const { return *font_; }

private:
    void clear();

    std::unique_ptr<FontFile> font_;
    unsigned texture_ = 0;
    std::unordered_map<uint64_t, Glyph> glyphs_;
    int shelfX_ = 0, shelfY_ = 0, shelfHeight_ = 0;
    bool overflowed_ = false;
    std::vector<uint8_t> scratch_;
};

}  // namespace rr
