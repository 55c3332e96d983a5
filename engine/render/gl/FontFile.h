#pragma once

// A TrueType font read into memory (stb_truetype): its measures for laying
// out text, needing no GL context, so tests can lay out what the game draws.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <unordered_map>

#include "engine/ui/TextLayout.h"

struct stbtt_fontinfo;

namespace rr {

class FontFile : public TextFont {
public:
    // Throws std::runtime_error naming the file when it is not a font.
    explicit FontFile(const std::filesystem::path& file);
    ~FontFile() override;
    FontFile(const FontFile&) = delete;
    FontFile& operator=(const FontFile&) = delete;

    // The font file fontconfig gives for a family ("DejaVu Sans"); throws
    // std::runtime_error when there is none.
    static std::filesystem::path find(const char* family);

    // At one pixel.
    float advance(uint32_t codepoint) const override;
    float kerning(uint32_t left, uint32_t right) const override;
    float lineHeight() const override;
    float ascent() const;   // above the baseline
    float descent() const;  // below it, positive

    // Font units to pixels at a size.
    float scaleFor(int pixelSize) const;
    const stbtt_fontinfo& info() const;

private:
    struct Data;
    std::unique_ptr<Data> data_;
    // Texts are laid out every frame: the font's tables are read once per code
    // point and pair, in font units.
    mutable std::unordered_map<uint32_t, int> advances_;
    mutable std::unordered_map<uint64_t, int> kerning_;
};

}  // namespace rr
