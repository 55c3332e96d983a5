#pragma once

// A text label: the string, its size in reference units, colour and where in
// the rect it sits. Lines wrap at the rect's width unless `wrap` is off; with
// a `minFontSize` the label shrinks, down to that size, until it fits its
// rect (engine/ui/TextLayout.h).

#include <string>
#include <string_view>

#include "engine/ui/Graphic.h"

namespace rr {

enum class TextAlignment {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

// "upperLeft" ... "lowerRight"; throws FieldError naming the choices.
TextAlignment parseTextAlignment(std::string_view name);
const char* textAlignmentName(TextAlignment alignment);

class Text : public Graphic {
public:
    std::string text;
    int32_t fontSize = 36;
    TextAlignment alignment = TextAlignment::MiddleCenter;
    int32_t minFontSize = 0;  // 0: always fontSize
    bool wrap = true;

    static void describe(TypeBuilder<Text>& t) {
        t.inherit<Graphic>();
        t.field("text", &Text::text).field("fontSize", &Text::fontSize).range(1, 1024);
        t.field("minFontSize", &Text::minFontSize).range(0, 1024);
        t.field("wrap", &Text::wrap);
        t.property<std::string>(
            "alignment", [](const Text& x) { return std::string(textAlignmentName(x.alignment)); },
            [](Text& x, std::string name) { x.alignment = parseTextAlignment(name); });
    }
};

}  // namespace rr
