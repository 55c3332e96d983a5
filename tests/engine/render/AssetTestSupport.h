#pragma once

// A throw-away content folder for asset tests, with writers for the small
// files they need: PNG headers, SVG text, WAV files, JSON documents.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace rr::test {

class TempContent {
public:
    TempContent() {
        std::string pattern =
            (std::filesystem::path(testing::TempDir()) / "rr-assets-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        base_ = pattern;
        root_ = base_ / "content";
        std::filesystem::create_directories(root_);
    }
    ~TempContent() {
        std::error_code ec;
        std::filesystem::remove_all(base_, ec);
    }
    TempContent(const TempContent&) = delete;
    TempContent& operator=(const TempContent&) = delete;

    // The content root; its parent holds files a handle must never reach.
    const std::filesystem::path& root() const { return root_; }
    const std::filesystem::path& outside() const { return base_; }

    std::filesystem::path write(const std::filesystem::path& relative,
                                std::string_view bytes) const {
        const std::filesystem::path file = root_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file;
    }

    // Signature and IHDR chunk: all a size reader looks at.
    static std::string png(uint32_t width, uint32_t height) {
        std::string s("\x89PNG\r\n\x1a\n", 8);
        auto be = [&s](uint32_t v) {
            for (int shift = 24; shift >= 0; shift -= 8) s.push_back(char((v >> shift) & 0xff));
        };
        be(13);
        s += "IHDR";
        be(width);
        be(height);
        s += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA
        be(0);                                        // CRC, not checked
        return s;
    }

    // A PCM WAV of silence; extra chunks (id, body) go before the data chunk.
    static std::string wav(uint32_t rate, uint16_t channels, uint16_t bits, uint32_t frames,
                           std::vector<std::pair<std::string, std::string>> extra = {},
                           int64_t claimedDataBytes = -1) {
        auto le = [](std::string& s, uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i) s.push_back(char((v >> (8 * i)) & 0xff));
        };
        const uint16_t block = uint16_t(channels * bits / 8);
        std::string body = "WAVE";
        body += "fmt ";
        le(body, 16, 4);
        le(body, 1, 2);
        le(body, channels, 2);
        le(body, rate, 4);
        le(body, rate * block, 4);
        le(body, block, 2);
        le(body, bits, 2);
        for (const auto& [id, chunk] : extra) {
            body += id;
            le(body, uint32_t(chunk.size()), 4);
            body += chunk;
            if (chunk.size() % 2) body.push_back('\0');
        }
        const uint32_t dataBytes = frames * block;
        body += "data";
        le(body, claimedDataBytes >= 0 ? uint32_t(claimedDataBytes) : dataBytes, 4);
        body += std::string(dataBytes, '\0');
        std::string file = "RIFF";
        le(file, uint32_t(body.size()), 4);
        return file + body;
    }

private:
    std::filesystem::path base_;
    std::filesystem::path root_;
};

}  // namespace rr::test
