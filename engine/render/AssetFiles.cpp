/*
 * Measures image and sound files from their headers, without decoding pixels or samples, and turns
 * a parsed JSON mesh into checked MeshData. The binary readers fetch small byte ranges at given
 * offsets and assemble integers from them by hand, so the result does not depend on the byte order
 * of the machine. SVG is text, so it is read whole and scanned only as far as the end of the root
 * element's start tag. Input that breaks a rule ends in a std::runtime_error with a short reason,
 * not a half-filled result; an Ogg file with an unrecognised codec is let through with its length
 * unset. Nothing is kept between calls.
 */
#include "engine/render/AssetFiles.h"

#include "engine/core/JsonRead.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace rr {

using nlohmann::json;

namespace {

// The reason carries no file path, because the SVG text and JSON parsers have none to give. A
// caller that wants the path in the message has to add it.
[[noreturn]] void bad(const std::string& why) {
    throw std::runtime_error(why);
}

std::ifstream openBinary(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) bad("cannot be opened");
    return in;
}

// Returns fewer than `count` bytes when the file ends early, so callers compare the size of the
// result before indexing into it.
std::vector<unsigned char> readBytes(std::ifstream& in, std::streamoff offset, size_t count) {
    std::vector<unsigned char> out(count);
    // An earlier short read leaves eof and fail set, and a seek on a failed stream does nothing.
    // Clearing first lets one stream serve several reads.
    in.clear();
    in.seekg(offset);
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(count));
    out.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return out;
}

// The bytes are widened before the shift: a plain unsigned char promotes to int, and 0x80 or more
// shifted by 24 would not fit. The bytes 00 00 01 00 give 256.
uint32_t be32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
// Low byte first: 44 AC in hex gives 0xAC44, which is 44100.
uint16_t le16(const unsigned char* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t le32(const unsigned char* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
// The upper half is widened to 64 bits before it moves up by 32, since shifting a 32-bit value by
// its full width is undefined.
uint64_t le64(const unsigned char* p) {
    return uint64_t(le32(p)) | (uint64_t(le32(p + 4)) << 32);
}

// ---- SVG ----

// A length in user units (pixels); nullopt for relative or other units.
std::optional<double> svgLength(std::string_view text) {
    // "24", "24px" and "24px " give 24. "100%" and "2em" leave a unit behind and give nullopt, and
    // so does text with no leading number, where stod throws.
    std::string s(text);
    size_t used = 0;
    double v = 0;
    try {
        v = std::stod(s, &used);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    std::string unit = s.substr(used);
    while (!unit.empty() && std::isspace(static_cast<unsigned char>(unit.back()))) unit.pop_back();
    if (!unit.empty() && unit != "px") return std::nullopt;
    // stod also accepts "inf" and "nan", which are no use as a size.
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

// Returns the offset just after `end`, ready for the next scan; `what` only names the construct in
// the error.
size_t skipPast(std::string_view text, size_t from, std::string_view end, const char* what) {
    const size_t at = text.find(end, from);
    if (at == std::string_view::npos) bad(fmt::format("unterminated {}", what));
    return at + end.size();
}

int roundUpPixels(double v) {
    // Written as !(v > 0) so that NaN is refused too; every comparison with NaN is false. The
    // upper limit keeps the cast to int in range.
    if (!(v > 0) || v > 1e6) bad(fmt::format("size {} is not a usable pixel size", v));
    // The small allowance stops rounding noise from adding a pixel: 64.00005 stays 64, while 64.2
    // becomes 65. A tiny positive size would round to 0 and is held at 1.
    return std::max(1, static_cast<int>(std::ceil(v - 1e-4)));
}

}  // namespace

ImageSize readPngSize(const std::filesystem::path& file) {
    std::ifstream in = openBinary(file);
    // 24 bytes reach exactly to the end of the height: 8 of signature, 4 of chunk length, 4 of
    // chunk type, then width and height, 4 each.
    const std::vector<unsigned char> h = readBytes(in, 0, 24);
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (h.size() < 8 || std::memcmp(h.data(), kSignature, 8) != 0) bad("not a PNG file");
    if (h.size() < 24 || be32(h.data() + 8) != 13 || std::memcmp(h.data() + 12, "IHDR", 4) != 0)
        bad("PNG header (IHDR) missing or truncated");
    const uint32_t w = be32(h.data() + 16), hgt = be32(h.data() + 20);
    // Both are unsigned 32-bit values in the file, so they are checked against the int range
    // before the casts below.
    if (w == 0 || hgt == 0 || w > uint32_t(std::numeric_limits<int>::max()) ||
        hgt > uint32_t(std::numeric_limits<int>::max()))
        bad(fmt::format("PNG size {} x {} is not valid", w, hgt));
    return {static_cast<int>(w), static_cast<int>(hgt)};
}

// Finds the root element and reads its width, height and viewBox by hand, with no XML parser.
// Whatever follows the start tag is not looked at, so a fault further down goes unreported.
ImageSize svgSizeFromText(std::string_view text) {
    size_t i = 0;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") i = 3;  // UTF-8 byte order mark
    // Skip the prolog: declaration, comments, doctype, processing instructions.
    for (;;) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        // Comments are tested before the general "<!" case, which they also match. Taken as a
        // doctype, a comment would end at the first '>' inside it.
        if (text.substr(i, 4) == "<!--") {
            i = skipPast(text, i + 4, "-->", "comment");
        } else if (text.substr(i, 2) == "<?") {
            i = skipPast(text, i + 2, "?>", "declaration");
        } else if (text.substr(i, 2) == "<!") {
            int depth = 0;  // a doctype's internal subset sits in [ ]
            for (i += 2; i < text.size(); ++i) {
                if (text[i] == '[') ++depth;
                if (text[i] == ']') --depth;
                // In <!DOCTYPE svg [<!ENTITY a "b">]> the first '>' is met at depth 1 and passed
                // over; the last one, at depth 0, ends the doctype.
                if (text[i] == '>' && depth <= 0) break;
            }
            if (i >= text.size()) bad("unterminated doctype");
            ++i;
        } else {
            break;
        }
    }
    std::string_view rest = text.substr(std::min(i, text.size()));
    size_t nameLen = 0;
    if (rest.substr(0, 4) == "<svg")
        nameLen = 4;
    else if (rest.substr(0, 8) == "<svg:svg")
        nameLen = 8;
    // The character after the name must end it, otherwise an element such as <svgfoo> would pass
    // as the root.
    if (nameLen == 0 || rest.size() <= nameLen ||
        !(std::isspace(static_cast<unsigned char>(rest[nameLen])) || rest[nameLen] == '>' ||
          rest[nameLen] == '/'))
        bad("the root element is not <svg>");

    std::optional<double> width, height;
    std::optional<std::array<double, 4>> viewBox;
    size_t p = nameLen;
    for (;;) {
        while (p < rest.size() && std::isspace(static_cast<unsigned char>(rest[p]))) ++p;
        if (p >= rest.size()) bad("unterminated <svg> element");
        // This test runs only between attributes. Quoted values are jumped over whole further
        // down, so a '/' or '>' inside a namespace address does not end the tag.
        if (rest[p] == '>' || rest[p] == '/') break;
        const size_t nameStart = p;
        while (p < rest.size() && rest[p] != '=' && rest[p] != '>' &&
               !std::isspace(static_cast<unsigned char>(rest[p])))
            ++p;
        const std::string_view name = rest.substr(nameStart, p - nameStart);
        while (p < rest.size() && std::isspace(static_cast<unsigned char>(rest[p]))) ++p;
        if (p >= rest.size() || rest[p] != '=')
            bad(fmt::format("attribute '{}' of <svg> has no value", name));
        ++p;
        while (p < rest.size() && std::isspace(static_cast<unsigned char>(rest[p]))) ++p;
        if (p >= rest.size() || (rest[p] != '"' && rest[p] != '\''))
            bad(fmt::format("attribute '{}' of <svg> is not quoted", name));
        const char quote = rest[p++];
        // The value ends at the same kind of quote that opened it, so the other kind may appear
        // inside.
        const size_t end = rest.find(quote, p);
        if (end == std::string_view::npos) bad("unterminated <svg> element");
        const std::string_view value = rest.substr(p, end - p);
        p = end + 1;
        if (name == "width") {
            // A width in a unit that cannot be used leaves this empty, just as if the attribute
            // were absent, and the viewBox then decides.
            width = svgLength(value);
        } else if (name == "height") {
            height = svgLength(value);
        } else if (name == "viewBox") {
            // strtod needs a terminated string, which a view into the text is not. It skips spaces
            // but not commas, so "0,0,48,24" is turned into "0 0 48 24" first.
            std::string s(value);
            for (char& c : s)
                if (c == ',') c = ' ';
            std::array<double, 4> box{};
            const char* cur = s.c_str();
            int read = 0;
            for (; read < 4; ++read) {
                char* next = nullptr;
                box[read] = std::strtod(cur, &next);
                // strtod leaves `next` at the start when it converts nothing, so `read` counts the
                // numbers actually found.
                if (next == cur) break;
                cur = next;
            }
            if (read != 4) bad(fmt::format("viewBox '{}' does not hold four numbers", value));
            viewBox = box;
        }
    }
    // The viewBox holds min-x, min-y, width and height. With width="100%" and viewBox="0 0 48 24",
    // the width comes out as 48.
    if (!width) {
        if (!viewBox) bad("<svg> has neither a usable width nor a viewBox");
        width = (*viewBox)[2];
    }
    if (!height) {
        if (!viewBox) bad("<svg> has neither a usable height nor a viewBox");
        height = (*viewBox)[3];
    }
    return {roundUpPixels(*width), roundUpPixels(*height)};
}

ImageSize readSvgSize(const std::filesystem::path& file) {
    std::ifstream in = openBinary(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return svgSizeFromText(text);
}

// Walks the RIFF chunks until both the format and the data size are known, in whichever order they
// come; other chunks are stepped over by their size.
SoundHeader readWavHeader(const std::filesystem::path& file) {
    std::ifstream in = openBinary(file);
    const auto fileSize = static_cast<std::streamoff>(std::filesystem::file_size(file));
    const std::vector<unsigned char> riff = readBytes(in, 0, 12);
    if (riff.size() < 12 || std::memcmp(riff.data(), "RIFF", 4) != 0 ||
        std::memcmp(riff.data() + 8, "WAVE", 4) != 0)
        bad("not a RIFF/WAVE file");

    std::optional<SoundHeader> format;
    int blockAlign = 0;
    std::optional<uint64_t> dataBytes;
    std::streamoff pos = 12;
    while (pos + 8 <= fileSize && !(format && dataBytes)) {
        const std::vector<unsigned char> chunk = readBytes(in, pos, 8);
        if (chunk.size() < 8) break;
        const uint32_t size = le32(chunk.data() + 4);
        const std::streamoff body = pos + 8;
        if (std::memcmp(chunk.data(), "fmt ", 4) == 0) {
            if (size < 16) bad("fmt chunk is too short");
            const std::vector<unsigned char> f = readBytes(in, body, 16);
            if (f.size() < 16) bad("fmt chunk is truncated");
            SoundHeader h;
            h.channels = le16(f.data() + 2);
            const uint32_t rate = le32(f.data() + 4);
            blockAlign = le16(f.data() + 12);
            // A zero frame size or rate is refused here because the duration is computed by
            // dividing by both.
            if (h.channels == 0 || rate == 0 || rate > 1000000 || blockAlign == 0)
                bad(fmt::format("fmt chunk is not usable ({} channels, {} Hz, {} bytes a frame)",
                                h.channels, rate, blockAlign));
            h.sampleRate = static_cast<int>(rate);
            format = h;
        } else if (std::memcmp(chunk.data(), "data", 4) == 0) {
            // Streamed files may claim more than they hold: count what is there.
            dataBytes = std::min<uint64_t>(size, static_cast<uint64_t>(fileSize - body));
        }
        // Chunks are padded to an even length and the pad byte is not counted in the size: a chunk
        // of 5 bytes puts the next one at body + 6.
        pos = body + static_cast<std::streamoff>(size) + (size & 1);
    }
    if (!format) bad("no fmt chunk");
    if (!dataBytes) bad("no data chunk");
    SoundHeader h = *format;
    // The first division is on integers and drops an incomplete last frame: 10 bytes at 4 bytes a
    // frame count as 2 frames. 176400 bytes at 4 bytes a frame and 44100 Hz last 1 second.
    h.duration = static_cast<double>(*dataBytes / static_cast<uint64_t>(blockAlign)) / h.sampleRate;
    return h;
}

// Takes channels and rate from the first packet of the first page, and the length from the
// position stored in the stream's last page, so the audio between is not read.
SoundHeader readOggHeader(const std::filesystem::path& file) {
    std::ifstream in = openBinary(file);
    const auto fileSize = static_cast<std::streamoff>(std::filesystem::file_size(file));
    const std::vector<unsigned char> first = readBytes(in, 0, 4096);
    if (first.size() < 27 || std::memcmp(first.data(), "OggS", 4) != 0) bad("not an Ogg file");

    SoundHeader h;
    const uint32_t serial = le32(first.data() + 14);
    // A page header is 27 bytes followed by a segment table whose length is in byte 26. The first
    // packet starts after both, at most at 27 + 255 = 282.
    const size_t packet = 27 + first[26];
    double rate = 0;
    uint64_t preSkip = 0;
    if (packet + 16 <= first.size() && std::memcmp(first.data() + packet, "\x01vorbis", 7) == 0) {
        h.channels = first[packet + 11];
        h.sampleRate = static_cast<int>(le32(first.data() + packet + 12));
        rate = h.sampleRate;
    } else if (packet + 12 <= first.size() &&
               std::memcmp(first.data() + packet, "OpusHead", 8) == 0) {
        h.channels = first[packet + 9];
        preSkip = le16(first.data() + packet + 10);
        h.sampleRate = 48000;  // Opus positions always count 48 kHz samples
        rate = 48000;
    }
    if (rate <= 0) return h;  // some other codec: length unknown

    // The last page of our stream carries the position of the last sample.
    const std::streamoff tailStart = std::max<std::streamoff>(0, fileSize - 65536);
    const std::vector<unsigned char> tail =
        readBytes(in, tailStart, static_cast<size_t>(fileSize - tailStart));
    // Scans backwards so that the first match is the latest page. Starting at size - 27 leaves a
    // full page header after every `i`, and a tail shorter than that skips the loop.
    for (size_t i = tail.size() >= 27 ? tail.size() - 27 + 1 : 0; i-- > 0;) {
        // "OggS" can also turn up by chance in the audio data; the version byte and the serial
        // number below weed out most such matches, and the serial also passes over other streams
        // in the file.
        if (std::memcmp(tail.data() + i, "OggS", 4) != 0 || tail[i + 4] != 0) continue;
        if (le32(tail.data() + i + 14) != serial) continue;
        const uint64_t granule = le64(tail.data() + i + 6);
        if (granule == ~uint64_t(0)) continue;  // no packet ends on this page
        // Opus counts its lead-in samples in the position: 96312 with a pre-skip of 312 gives
        // 96000 / 48000 = 2 seconds. The comparison keeps the unsigned subtraction from wrapping.
        h.duration = granule > preSkip ? static_cast<double>(granule - preSkip) / rate : 0.0;
        break;
    }
    return h;
}

// ---- cooked meshes ----

namespace {

// Reads a flat list whose length must be a multiple of `group`, such as 3 for x, y, z. A missing
// optional list and an empty one both come back empty, so callers treat them alike.
std::vector<float> numbers(const json& doc, const char* key, size_t group, bool required) {
    std::vector<float> out;
    if (!doc.contains(key)) {
        if (required) bad(fmt::format("'{}' is missing", key));
        return out;
    }
    const json& list = doc.at(key);
    if (!list.is_array()) bad(fmt::format("'{}' is not a list of numbers", key));
    if (list.size() % group != 0)
        bad(fmt::format("'{}' holds {} numbers, not a multiple of {}", key, list.size(), group));
    out.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        if (!list[i].is_number())
            bad(fmt::format("{}[{}] is {}, not a number", key, i, jsonExcerpt(list[i])));
        const double v = list[i].get<double>();
        // The limit is well inside the range of float, so the narrowing below cannot give
        // infinity.
        if (!std::isfinite(v) || std::abs(v) > 1e30)
            bad(fmt::format("{}[{}] = {} is not a finite number", key, i, v));
        out.push_back(static_cast<float>(v));
    }
    return out;
}

uint32_t indexValue(const json& v, const std::string& what) {
    // The parser stores 3 as unsigned but -1 as signed and 3.0 as floating point, so the last two
    // are refused. So is a 3 put into a json value from a signed int in code. The type test comes
    // first, so get is not called on a non-number.
    if (!v.is_number_unsigned() || v.get<uint64_t>() > std::numeric_limits<uint32_t>::max())
        bad(fmt::format("{} is {}, not a non-negative integer", what, jsonExcerpt(v)));
    return v.get<uint32_t>();
}

}  // namespace

// Positions are read first because their count is what normals, uvs and indices are checked
// against; submeshes in turn need the finished index list.
MeshData meshFromJson(const json& doc) {
    if (!doc.is_object()) bad("a mesh file holds a JSON object");
    // Refusing unknown keys makes a misspelt "normal" an error instead of a mesh that silently has
    // no normals. "comment" is accepted and ignored.
    for (const auto& [key, value] : doc.items())
        if (key != "positions" && key != "normals" && key != "uvs" && key != "indices" &&
            key != "submeshes" && key != "comment")
            bad(fmt::format("unknown key '{}' (positions, normals, uvs, indices, submeshes)", key));

    MeshData m;
    const std::vector<float> p = numbers(doc, "positions", 3, true);
    if (p.empty()) bad("'positions' is empty");
    const size_t vertices = p.size() / 3;
    for (size_t i = 0; i < vertices; ++i)
        m.positions.emplace_back(p[3 * i], p[3 * i + 1], p[3 * i + 2]);

    const std::vector<float> n = numbers(doc, "normals", 3, false);
    if (!n.empty() && n.size() / 3 != vertices)
        bad(fmt::format("'normals' has {} entries for {} positions", n.size() / 3, vertices));
    for (size_t i = 0; i < n.size() / 3; ++i) {
        const glm::vec3 v(n[3 * i], n[3 * i + 1], n[3 * i + 2]);
        // Normals need not arrive at unit length: (0, 3, 4) has length 5 and is stored as (0, 0.6,
        // 0.8). One near zero has no direction to keep and is refused.
        const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        if (len < 1e-6f) bad(fmt::format("normal {} is zero", i));
        m.normals.push_back(v / len);
    }

    const std::vector<float> uv = numbers(doc, "uvs", 2, false);
    if (!uv.empty() && uv.size() / 2 != vertices)
        bad(fmt::format("'uvs' has {} entries for {} positions", uv.size() / 2, vertices));
    for (size_t i = 0; i < uv.size() / 2; ++i) m.uvs.emplace_back(uv[2 * i], uv[2 * i + 1]);

    if (!doc.contains("indices")) bad("'indices' is missing");
    const json& idx = doc.at("indices");
    if (!idx.is_array() || idx.empty()) bad("'indices' is not a non-empty list");
    if (idx.size() % 3 != 0)
        bad(fmt::format("'indices' holds {} entries, not whole triangles", idx.size()));
    m.indices.reserve(idx.size());
    for (size_t i = 0; i < idx.size(); ++i) {
        const uint32_t v = indexValue(idx[i], fmt::format("indices[{}]", i));
        if (v >= vertices)
            bad(fmt::format("indices[{}] = {} is out of range ({} vertices)", i, v, vertices));
        m.indices.push_back(v);
    }

    if (doc.contains("submeshes")) {
        const json& subs = doc.at("submeshes");
        if (!subs.is_array() || subs.empty()) bad("'submeshes' is not a non-empty list");
        for (size_t i = 0; i < subs.size(); ++i) {
            const std::string what = fmt::format("submeshes[{}]", i);
            // The size test, together with the two required keys, rules out extra keys in an
            // entry.
            if (!subs[i].is_object() || !subs[i].contains("firstIndex") ||
                !subs[i].contains("indexCount") || subs[i].size() != 2)
                bad(what + " is not {\"firstIndex\": n, \"indexCount\": n}");
            SubMesh s{indexValue(subs[i].at("firstIndex"), what + ".firstIndex"),
                      indexValue(subs[i].at("indexCount"), what + ".indexCount")};
            if (s.firstIndex % 3 != 0 || s.indexCount % 3 != 0 || s.indexCount == 0)
                bad(what + " does not cover whole triangles");
            // Added in 64 bits so that two large values cannot wrap round and pass. With 9
            // indices, a first index of 3 and a count of 6 just fit.
            if (uint64_t(s.firstIndex) + s.indexCount > m.indices.size())
                bad(fmt::format("{} runs past the {} indices", what, m.indices.size()));
            m.submeshes.push_back(s);
        }
    } else {
        // Without a list, one submesh covers all the triangles, so a returned mesh has at least
        // one submesh.
        m.submeshes.push_back({0, static_cast<uint32_t>(m.indices.size())});
    }
    computeBounds(m);
    return m;
}

}  // namespace rr
