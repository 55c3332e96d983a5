// Graphic, Image and Text: colours, fills and the names content uses for
// their choices.

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "engine/core/SceneObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiLayout.h"

namespace rr {

namespace {

// Maps a name to the enumerator whose value is its index in the table, so "vertical" at index 2
// becomes FillMethod::Vertical. The match is exact and case-sensitive.
template <class E, size_t N>
E parseChoice(std::string_view name, const std::array<const char*, N>& names, const char* what) {
    for (size_t i = 0; i < N; ++i)
        if (name == names[i]) return static_cast<E>(i);
    // The list of valid names is put together only on failure, for the error message.
    std::string list;
    for (size_t i = 0; i < N; ++i) list += (i ? ", " : "") + std::string(names[i]);
    throw FieldError("unknown " + std::string(what) + " '" + std::string(name) + "' (one of " +
                     list + ")");
}

// Order matters in both tables: parsing casts an index to the enum and the name functions index by
// the enum's value, so a new enumerator needs its name at the same position.
constexpr std::array<const char*, 4> kFillMethods = {"none", "horizontal", "vertical", "radial360"};
constexpr std::array<const char*, 9> kAlignments = {"upperLeft",  "upperCenter",  "upperRight",
                                                    "middleLeft", "middleCenter", "middleRight",
                                                    "lowerLeft",  "lowerCenter",  "lowerRight"};

}  // namespace

Color Graphic::effectiveColor() const {
    Color c = color;
    // Scales a copy, leaving the authored colour unchanged by fades.
    c.a *= groupStateOf(object()).alpha;
    return c;
}

FillMethod parseFillMethod(std::string_view name) {
    return parseChoice<FillMethod>(name, kFillMethods, "fill method");
}

const char* fillMethodName(FillMethod method) {
    // at() throws std::out_of_range for a value outside the table.
    return kFillMethods.at(static_cast<size_t>(method));
}

void Image::setFillAmount(float amount) {
    // NaN is tested first because std::clamp would pass it through, its comparisons all being
    // false.
    fillAmount_ = std::isnan(amount) ? 0.0f : std::clamp(amount, 0.0f, 1.0f);
}

TextAlignment parseTextAlignment(std::string_view name) {
    return parseChoice<TextAlignment>(name, kAlignments, "text alignment");
}

const char* textAlignmentName(TextAlignment alignment) {
    return kAlignments.at(static_cast<size_t>(alignment));
}

}  // namespace rr
