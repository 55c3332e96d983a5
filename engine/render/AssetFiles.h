#pragma once

// Readers for the headers of asset files: enough to know an image's size, a
// sound's length and a mesh's geometry without decoding pixels or samples.
// Each throws std::runtime_error saying what is wrong with the file; the
// Assets service adds the handle and the path.

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <string_view>

#include "engine/render/Mesh.h"

namespace rr {

struct ImageSize {
    int width = 0;
    int height = 0;
};

ImageSize readPngSize(const std::filesystem::path& file);
// From the root <svg> element: width and height (unitless or px), else the viewBox.
ImageSize readSvgSize(const std::filesystem::path& file);
ImageSize svgSizeFromText(std::string_view text);

struct SoundHeader {
    int sampleRate = 0;
    int channels = 0;
    double duration = -1.0;  // negative: unknown
};

// RIFF/WAVE: the fmt chunk and the length of the data chunk.
SoundHeader readWavHeader(const std::filesystem::path& file);
// Ogg Vorbis or Opus: rate and channels from the first page, the length from
// the last page's granule position. A file that is Ogg but not readable so
// far gives an unknown duration; a file that is not Ogg at all throws.
SoundHeader readOggHeader(const std::filesystem::path& file);

// A cooked mesh: {"positions": [x, y, z, ...], "normals": [...], "uvs": [u, v, ...],
// "indices": [...], "submeshes": [{"firstIndex": 0, "indexCount": 36}]}.
// normals, uvs and submeshes are optional.
MeshData meshFromJson(const nlohmann::json& doc);

}  // namespace rr
