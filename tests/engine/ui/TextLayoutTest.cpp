// How texts break into lines and shrink to fit, on a font where every
// character is half a pixel wide at one pixel and lines are a pixel apart, so
// widths are easy to count: at 10 px a character is 5 px wide, a line 10 px.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/TextLayout.h"

namespace rr {
namespace {

struct HalfWidthFont : TextFont {
    float advance(uint32_t) const override { return 0.5f; }
    float kerning(uint32_t left, uint32_t right) const override {
        return left == 'A' && right == 'V' ? -0.25f : 0.0f;
    }
    float lineHeight() const override { return 1.0f; }
};

std::vector<std::string> texts(const TextBlock& block) {
    std::vector<std::string> out;
    for (const TextLine& line : block.lines) {
        std::string s;
        for (uint32_t cp : line.codepoints) s += static_cast<char>(cp);
        out.push_back(s);
    }
    return out;
}

using Lines = std::vector<std::string>;

TEST(TextLayout, WrapsOnSpacesAtTheBoxWidthAndKeepsParagraphs) {
    const HalfWidthFont font;
    struct Case {
        const char* text;
        float width;
        Lines lines;
    };
    const Case cases[] = {
        {"one two three", 1000, {"one two three"}},
        {"one two three", 35, {"one two", "three"}},  // "one two" is 7 x 5 = 35 px
        {"one two three", 34, {"one", "two", "three"}},
        {"one  two", 1000, {"one two"}},       // a run of spaces is one
        {"a\nb c", 1000, {"a", "b c"}},        // a line break always breaks
        {"unbreakable", 10, {"unbreakable"}},  // a word alone stays whole
        {"", 100, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TextBlock block = layoutText(c.text, font, {c.width, 1000}, TextFit{10, 0, true});
        EXPECT_EQ(texts(block), c.lines);
        EXPECT_EQ(block.pixelSize, 10);
        EXPECT_FLOAT_EQ(block.height, 10.0f * static_cast<float>(c.lines.size()));
    }
}

TEST(TextLayout, WidthsCountKerningInsideAndBetweenWords) {
    const HalfWidthFont font;
    const TextBlock block = layoutText("AV AV", font, {1000, 1000}, TextFit{10, 0, true});
    ASSERT_EQ(block.lines.size(), 1u);
    EXPECT_FLOAT_EQ(block.lines[0].width, 5 * 5.0f - 2 * 2.5f);
    EXPECT_FLOAT_EQ(block.width, block.lines[0].width);
}

TEST(TextLayout, ShrinksToTheLargestSizeThatFitsAndNoFurther) {
    const HalfWidthFont font;
    // 29 characters on one line: 14.5 px a pixel of size.
    const std::string rule = "Right Indicator Sign Followed";
    struct Case {
        glm::vec2 box;
        TextFit fit;
        int size;
        size_t lines;
        bool fits;
    };
    const Case cases[] = {
        {{600, 120}, {42, 0, false}, 42, 1, false},  // no smallest size: never shrinks
        {{600, 120}, {42, 30, false}, 41, 1, true},  // 41 x 14.5 = 594.5
        {{600, 120}, {42, 42, false}, 42, 1, false},
        {{300, 120}, {42, 30, false}, 30, 1, false},  // the smallest when nothing fits
        {{600, 120}, {42, 30, true}, 42, 2, true},    // wrapping fits two lines of 42
        {{600, 60}, {42, 20, true}, 41, 1, true},     // too low for two: shrinks to one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.box.x << " x " << c.box.y << " from " << c.fit.pixelSize << " to "
                     << c.fit.minPixelSize << " wrap " << c.fit.wrap);
        const TextBlock block = layoutText(rule, font, c.box, c.fit);
        EXPECT_EQ(block.pixelSize, c.size);
        EXPECT_EQ(block.lines.size(), c.lines);
        EXPECT_EQ(block.fits, c.fits);
    }
}

TEST(TextLayout, MalformedUtf8ReadsAsReplacementCharacters) {
    const std::string bytes =
        "a\xC3\xA9\xFF\xE2\x82";  // a, e acute, a stray byte, a cut-off sequence
    std::vector<uint32_t> cps;
    for (size_t i = 0; i < bytes.size();) cps.push_back(nextCodepoint(bytes, i));
    EXPECT_EQ(cps, (std::vector<uint32_t>{'a', 0xE9, 0xFFFD, 0xFFFD}));
}

}  // namespace
}  // namespace rr
