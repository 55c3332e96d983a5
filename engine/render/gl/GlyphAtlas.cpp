/*
 * Turns a codepoint and pixel size into a quad and texture coordinates, rasterizing each pair once
 * and keeping the result in a map. Bitmaps are packed left to right on shelves, which stack
 * downwards in the texture. A glyph that finds no room sets a flag, and beginFrame() acts on it,
 * so call that before the frame's first glyph lookup.
 */
#include "engine/render/gl/GlyphAtlas.h"

#include <fmt/format.h>
#include <stb_truetype.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "engine/core/Log.h"
#include "engine/render/gl/Gl.h"

namespace rr {

GlyphAtlas::GlyphAtlas(const std::filesystem::path& fontFile)
    : font_(std::make_unique<FontFile>(fontFile)) {
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    clear();
}

GlyphAtlas::~GlyphAtlas() {
    if (texture_ && glDeleteTextures) glDeleteTextures(1, &texture_);
}

// Empties the map along with the texture, since cached coordinates would otherwise point at erased
// pixels. References returned earlier by glyph() dangle after this.
void GlyphAtlas::clear() {
    glyphs_.clear();
    shelfX_ = shelfY_ = shelfHeight_ = 0;
    overflowed_ = false;
    const std::vector<uint8_t> zeros(static_cast<size_t>(kSize) * kSize, 0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kSize, kSize, 0, GL_RED, GL_UNSIGNED_BYTE, zeros.data());
}

// Clearing waits for a frame boundary because quads already built this frame still use the old
// coordinates.
void GlyphAtlas::beginFrame() {
    if (overflowed_) clear();
}

GlyphAtlas::Metrics GlyphAtlas::metrics(int pixelSize) const {
    const float px = static_cast<float>(pixelSize);
    return Metrics{font_->ascent() * px, font_->descent() * px, font_->lineHeight() * px};
}

float GlyphAtlas::kerning(uint32_t left, uint32_t right, int pixelSize) const {
    return font_->kerning(left, right) * static_cast<float>(pixelSize);
}

const GlyphAtlas::Glyph& GlyphAtlas::glyph(uint32_t codepoint, int pixelSize) {
    // The size fills the upper 32 bits and the codepoint the lower, so the same letter at 16 and
    // 24 pixels gets two entries.
    const uint64_t key = (static_cast<uint64_t>(pixelSize) << 32) | codepoint;
    auto it = glyphs_.find(key);
    if (it != glyphs_.end()) return it->second;

    Glyph g;
    const float s = font_->scaleFor(pixelSize);
    const int cp = static_cast<int>(codepoint);
    g.advance = font_->advance(codepoint) * static_cast<float>(pixelSize);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetCodepointBitmapBox(&font_->info(), cp, s, s, &x0, &y0, &x1, &y1);
    const int w = x1 - x0, h = y1 - y0;
    if (w > 0 && h > 0) {
        constexpr int kPad = 1;
        // With shelfX_ at 2040, a glyph 10 wide needs 2051 of 2048 and starts a new shelf. The
        // spare pixel keeps linear filtering from picking up a neighbour.
        if (shelfX_ + w + kPad > kSize) {
            shelfX_ = 0;
            shelfY_ += shelfHeight_ + kPad;
            shelfHeight_ = 0;
        }
        if (shelfY_ + h + kPad > kSize || w + kPad > kSize) {
            overflowed_ = true;  // drawn again after the clear next frame
            // Cached without a picture but with its advance, so text keeps its spacing.
            return glyphs_.emplace(key, g).first->second;
        }
        scratch_.assign(static_cast<size_t>(w) * h, 0);
        stbtt_MakeCodepointBitmap(&font_->info(), scratch_.data(), w, h, w, s, s, cp);
        glBindTexture(GL_TEXTURE_2D, texture_);
        // Rows are packed without gaps; at GL's default alignment of 4, a glyph 7 wide would be
        // read as 8 bytes a row.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, shelfX_, shelfY_, w, h, GL_RED, GL_UNSIGNED_BYTE,
                        scratch_.data());
        g.x0 = static_cast<float>(x0);
        g.y0 = static_cast<float>(y0);
        g.x1 = static_cast<float>(x1);
        g.y1 = static_cast<float>(y1);
        g.u0 = static_cast<float>(shelfX_) / kSize;
        g.v0 = static_cast<float>(shelfY_) / kSize;
        g.u1 = static_cast<float>(shelfX_ + w) / kSize;
        g.v1 = static_cast<float>(shelfY_ + h) / kSize;
        g.visible = true;
        shelfX_ += w + kPad;
        shelfHeight_ = std::max(shelfHeight_, h);
    }
    return glyphs_.emplace(key, g).first->second;
}

}  // namespace rr
