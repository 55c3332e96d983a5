/*
 * Loads a TrueType file and answers text measures from it through stb_truetype, in pixels for a
 * font one pixel in size. The constructor reads the bytes, sets up the stb record and keeps the
 * vertical metrics and the font-unit scale; the measuring methods multiply font-unit integers by
 * that scale. Advances and kernings are cached in mutable maps by const methods, so one font must
 * not be measured from two threads at once. A static lookup asks fontconfig for the path that the
 * constructor then takes.
 */
#include "engine/render/gl/FontFile.h"

#include <fmt/format.h>
#include <fontconfig/fontconfig.h>
#include <stb_truetype.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Log.h"

namespace rr {

struct FontFile::Data {
    // stb_truetype keeps a pointer into these bytes instead of copying them, so they must stay
    // unchanged for as long as info is used.
    std::vector<unsigned char> bytes;
    stbtt_fontinfo info{};
    int ascent = 0, descent = 0, lineGap = 0;  // font units
    float unit = 0.0f;                         // font units to one pixel
};

std::filesystem::path FontFile::find(const char* family) {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) throw std::runtime_error("fontconfig cannot load its configuration");
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    std::filesystem::path file;
    bool sameFamily = false;
    if (match) {
        // Both strings belong to the match pattern, so they are copied out before it is destroyed.
        FcChar8* path = nullptr;
        FcChar8* found = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
            file = reinterpret_cast<const char*>(path);
        // fontconfig answers with the closest font it has, so the found family is compared, case
        // included, to notice a substitute. Asking for "sans" and getting "DejaVu Sans" still
        // returns a file, with a warning.
        if (FcPatternGetString(match, FC_FAMILY, 0, &found) == FcResultMatch)
            sameFamily = std::string(reinterpret_cast<const char*>(found)) == family;
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    if (file.empty())
        throw std::runtime_error(fmt::format("fontconfig finds no font for '{}'", family));
    if (!sameFamily)
        logWarning("font '{}' is not installed; texts use {} instead", family, file.string());
    return file;
}

FontFile::FontFile(const std::filesystem::path& file) : data_(std::make_unique<Data>()) {
    std::ifstream in(file, std::ios::binary);
    data_->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A file that cannot be opened yields no bytes, so this one check covers both a missing and an
    // empty file.
    if (data_->bytes.empty())
        throw std::runtime_error(fmt::format("cannot read the font {}", file.string()));
    const int offset = stbtt_GetFontOffsetForIndex(data_->bytes.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&data_->info, data_->bytes.data(), offset))
        throw std::runtime_error(fmt::format("{} is not a TrueType font", file.string()));
    stbtt_GetFontVMetrics(&data_->info, &data_->ascent, &data_->descent, &data_->lineGap);
    // One em becomes one pixel: with 2048 units per em the factor is 1/2048, and an advance of
    // 1024 units measures 0.5.
    data_->unit = stbtt_ScaleForMappingEmToPixels(&data_->info, 1.0f);
}

FontFile::~FontFile() = default;

float FontFile::scaleFor(int pixelSize) const {
    return stbtt_ScaleForMappingEmToPixels(&data_->info, static_cast<float>(pixelSize));
}

const stbtt_fontinfo& FontFile::info() const {
    return data_->info;
}

float FontFile::advance(uint32_t codepoint) const {
    auto it = advances_.find(codepoint);
    if (it == advances_.end()) {
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&data_->info, static_cast<int>(codepoint), &advance, &bearing);
        it = advances_.emplace(codepoint, advance).first;
    }
    return static_cast<float>(it->second) * data_->unit;
}

float FontFile::kerning(uint32_t left, uint32_t right) const {
    // The left code point fills the high half, so order matters: 'A' (0x41) before 'V' (0x56)
    // gives 0x4100000056, and "VA" gets a key of its own.
    const uint64_t key = (static_cast<uint64_t>(left) << 32) | right;
    auto it = kerning_.find(key);
    if (it == kerning_.end())
        it = kerning_
                 .emplace(key, stbtt_GetCodepointKernAdvance(&data_->info, static_cast<int>(left),
                                                             static_cast<int>(right)))
                 .first;
    return static_cast<float>(it->second) * data_->unit;
}

float FontFile::lineHeight() const {
    // The descent is negative in font units, so subtracting it adds: 1900 - (-500) + 0 is 2400
    // units.
    return static_cast<float>(data_->ascent - data_->descent + data_->lineGap) * data_->unit;
}
float FontFile::ascent() const {
    return static_cast<float>(data_->ascent) * data_->unit;
}
float FontFile::descent() const {
    return static_cast<float>(-data_->descent) * data_->unit;
}

}  // namespace rr
