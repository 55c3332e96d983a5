/*
 * Breaks UTF-8 text into measured lines and picks the pixel size to draw them at. layoutText()
 * decodes and measures the words once at a size of one pixel, then lays them out at one size after
 * another until a block fits. Because widths only scale with the size, a retry needs no new font
 * queries for the words themselves, yet its line breaks are worked out afresh. Widths inside this
 * code stay at one pixel until a line is finished.
 */
#include "engine/ui/TextLayout.h"

#include <algorithm>

namespace rr {

// Needs i below s.size() on entry, and moves it by at least one byte, so a loop over the text
// ends.
uint32_t nextCodepoint(std::string_view s, size_t& i) {
    const auto b = static_cast<unsigned char>(s[i++]);
    if (b < 0x80) return b;
    // The lead byte tells how many bytes follow; -1 marks a continuation byte with no lead.
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
    if (extra < 0) return 0xFFFD;
    // The mask keeps the lead byte's payload: E2 82 AC has two extra bytes, so 0x0F leaves 2, and
    // the loop builds 0x20AC.
    uint32_t cp = b & (0x3F >> extra);
    for (; extra > 0; --extra) {
        // The byte that breaks the sequence is not consumed, so a letter after a cut-off sequence
        // is still read.
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    return cp;
}

namespace {

struct Word {
    std::vector<uint32_t> codepoints;
    float width = 0.0f;  // at one pixel
};

// Paragraphs (split at '\n') of words (split at spaces; runs of spaces count
// as one).
std::vector<std::vector<Word>> splitWords(std::string_view text, const TextFont& font) {
    // Starting with one paragraph makes empty text one empty line, which still counts towards the
    // height.
    std::vector<std::vector<Word>> paragraphs(1);
    Word word;
    auto flush = [&] {
        // Nothing is stored between two spaces, which is how runs of them collapse.
        if (word.codepoints.empty()) return;
        const auto& cps = word.codepoints;
        for (size_t i = 0; i < cps.size(); ++i) {
            word.width += font.advance(cps[i]);
            if (i + 1 < cps.size()) word.width += font.kerning(cps[i], cps[i + 1]);
        }
        paragraphs.back().push_back(std::move(word));
        word = Word{};
    };
    for (size_t i = 0; i < text.size();) {
        const uint32_t cp = nextCodepoint(text, i);
        if (cp == '\n') {
            flush();
            paragraphs.emplace_back();
        } else if (cp == ' ') {
            flush();
        } else if (cp != '\r') {
            word.codepoints.push_back(cp);
        }
    }
    flush();
    return paragraphs;
}

TextBlock layoutAt(const std::vector<std::vector<Word>>& paragraphs, const TextFont& font,
                   glm::vec2 box, int px, bool wrap) {
    TextBlock block;
    block.pixelSize = px;
    const float scale = static_cast<float>(px);
    const float space = font.advance(' ');
    for (const std::vector<Word>& words : paragraphs) {
        TextLine line;
        float width = 0.0f;  // at one pixel
        for (const Word& w : words) {
            // Width of the line if this word joins it, including the space and the kerning on both
            // sides of it.
            float joined = w.width;
            if (!line.codepoints.empty())
                joined += width + font.kerning(line.codepoints.back(), ' ') + space +
                          font.kerning(' ', w.codepoints.front());
            // A word is never split: one wider than the box stands alone on its line and makes the
            // block not fit. The half pixel absorbs rounding, so 100.4 passes in a box of 100.
            if (wrap && !line.codepoints.empty() && joined * scale > box.x + 0.5f) {
                line.width = width * scale;
                block.lines.push_back(std::move(line));
                line = TextLine{};
                joined = w.width;
            }
            if (!line.codepoints.empty()) line.codepoints.push_back(' ');
            line.codepoints.insert(line.codepoints.end(), w.codepoints.begin(), w.codepoints.end());
            width = joined;
        }
        line.width = width * scale;
        block.lines.push_back(std::move(line));
    }
    for (const TextLine& l : block.lines) block.width = std::max(block.width, l.width);
    block.height = font.lineHeight() * scale * static_cast<float>(block.lines.size());
    block.fits = block.width <= box.x + 0.5f && block.height <= box.y + 0.5f;
    return block;
}

}  // namespace

TextBlock layoutText(std::string_view utf8, const TextFont& font, glm::vec2 box,
                     const TextFit& fit) {
    const auto paragraphs = splitWords(utf8, font);
    const int largest = std::max(fit.pixelSize, 1);
    // Without a usable minimum both bounds are equal and the loop runs exactly once.
    const int smallest =
        fit.minPixelSize > 0 && fit.minPixelSize < largest ? fit.minPixelSize : largest;
    TextBlock block;
    for (int px = largest; px >= smallest; --px) {
        block = layoutAt(paragraphs, font, box, px, fit.wrap);
        // From 36 down to 20 this tries 36, 35 and so on; if even 20 is too large, that last block
        // is returned with fits false.
        if (block.fits) break;
    }
    return block;
}

}  // namespace rr
