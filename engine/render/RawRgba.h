#pragma once

// Pixels as they go to the GPU, in a file: the cooked sprite atlas is kept
// like this beside its PNG so the start reads it instead of decoding it.
//   8 bytes  "rrRGBA1\n"
//   4 bytes  width, little-endian
//   4 bytes  height, little-endian
//   width * height * 4 bytes: premultiplied RGBA, top row first
// Header only: the atlas cooker writes it, the renderer reads it.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace rr::rawrgba {

inline constexpr std::array<char, 8> kMagic = {'r', 'r', 'R', 'G', 'B', 'A', '1', '\n'};
inline constexpr size_t kHeaderSize = 16;
inline constexpr int kMaxSide = 16384;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

inline std::string failure(const std::filesystem::path& file, const std::string& why) {
    return file.string() + ": " + why;
}

// Straight RGBA in, written premultiplied (rounded as the renderer does it).
// Throws std::runtime_error naming the file when it cannot write.
inline void write(const std::filesystem::path& file, int width, int height,
                  const std::vector<uint8_t>& straightRgba) {
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide ||
        straightRgba.size() != size_t(width) * size_t(height) * 4)
        throw std::runtime_error(failure(file, "not a picture of its stated size"));
    std::vector<uint8_t> out(kHeaderSize + straightRgba.size());
    std::copy(kMagic.begin(), kMagic.end(), out.begin());
    for (int i = 0; i < 4; ++i) {
        out[8 + size_t(i)] = uint8_t(uint32_t(width) >> (8 * i));
        out[12 + size_t(i)] = uint8_t(uint32_t(height) >> (8 * i));
    }
    for (size_t i = 0; i + 3 < straightRgba.size(); i += 4) {
        const unsigned a = straightRgba[i + 3];
        for (size_t c = 0; c < 3; ++c)
            out[kHeaderSize + i + c] = uint8_t((straightRgba[i + c] * a + 127) / 255);
        out[kHeaderSize + i + 3] = uint8_t(a);
    }
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(file.c_str(), "wb"));
    if (!f || std::fwrite(out.data(), 1, out.size(), f.get()) != out.size() ||
        std::fclose(f.release()) != 0)
        throw std::runtime_error(failure(file, "cannot be written"));
}

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> premultipliedRgba;
};

// Throws std::runtime_error naming the file and what is wrong with it.
inline Picture read(const std::filesystem::path& file) {
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(file.c_str(), "rb"));
    if (!f) throw std::runtime_error(failure(file, "cannot be opened"));
    std::array<uint8_t, kHeaderSize> header{};
    if (std::fread(header.data(), 1, header.size(), f.get()) != header.size() ||
        !std::equal(kMagic.begin(), kMagic.end(), header.begin()))
        throw std::runtime_error(failure(file, "is not a raw RGBA picture"));
    uint32_t w = 0, h = 0;
    for (int i = 0; i < 4; ++i) {
        w |= uint32_t(header[8 + size_t(i)]) << (8 * i);
        h |= uint32_t(header[12 + size_t(i)]) << (8 * i);
    }
    if (w < 1 || h < 1 || w > uint32_t(kMaxSide) || h > uint32_t(kMaxSide))
        throw std::runtime_error(
            failure(file, "says " + std::to_string(w) + " x " + std::to_string(h) +
                              ", outside 1 to " + std::to_string(kMaxSide) + " a side"));
    Picture p;
    p.width = int(w);
    p.height = int(h);
    p.premultipliedRgba.resize(size_t(w) * size_t(h) * 4);
    const size_t got = std::fread(p.premultipliedRgba.data(), 1, p.premultipliedRgba.size(), f.get());
    if (got != p.premultipliedRgba.size() || std::fgetc(f.get()) != EOF)
        throw std::runtime_error(failure(
            file, "does not hold the " + std::to_string(w) + " x " + std::to_string(h) +
                      " pixels its header says"));
    return p;
}

}  // namespace rr::rawrgba
