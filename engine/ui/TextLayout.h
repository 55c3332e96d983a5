#pragma once

// How a text label's string breaks into lines and at what size it is drawn:
// lines wrap at the rect's width on spaces (unless the label says not to),
// and a label with a smallest size shrinks, a pixel at a time, until its
// lines fit the rect in both directions. The renderer draws what this says;
// tests use the same function to check that texts fit their frames.

#include <glm/vec2.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rr {

// A font's horizontal measures at a size of one pixel: everything else
// scales with the pixel size.
class TextFont {
public:
    virtual ~TextFont() = default;
    virtual float advance(uint32_t codepoint) const = 0;
    virtual float kerning(uint32_t left, uint32_t right) const = 0;
    virtual float lineHeight() const = 0;
};

// Next code point of UTF-8 text from byte `i` (advanced past it); malformed
// bytes read as U+FFFD.
uint32_t nextCodepoint(std::string_view s, size_t& i);

struct TextLine {
    std::vector<uint32_t> codepoints;
    float width = 0.0f;  // pixels at the block's size
};

struct TextBlock {
    int pixelSize = 0;
    std::vector<TextLine> lines;
    float width = 0.0f;   // of the widest line
    float height = 0.0f;  // lines x line height
    bool fits = false;    // inside the box at this size
};

struct TextFit {
    int pixelSize = 0;     // the label's size
    int minPixelSize = 0;  // 0, or larger than pixelSize: never shrinks
    bool wrap = true;      // false: lines break only at '\n'
};

// `box` in pixels. The largest size from fit.pixelSize down to
// fit.minPixelSize at which the text fits; the smallest when none does.
TextBlock layoutText(std::string_view utf8, const TextFont& font, glm::vec2 box,
                     const TextFit& fit);

}  // namespace rr
