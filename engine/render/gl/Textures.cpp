/*
 * Decodes pictures on the CPU, uploads them as mipmapped GL textures and caches them by handle
 * path. A sprite is looked up in the atlas first, whose first page is read on a worker thread from
 * construction on and uploaded at the first sprite request, then among separately loaded files;
 * material textures have their own map. Sprites are premultiplied and keep their top row first,
 * while material textures are flipped and not premultiplied. A failed load marks its entry for
 * good, so it costs one attempt. The GL calls run on the caller's thread and need a current
 * context.
 */
#include "engine/render/gl/Textures.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "engine/core/JsonRead.h"
#include "engine/core/Log.h"
#include "engine/render/Assets.h"
#include "engine/render/RawRgba.h"
#include "engine/render/gl/Gl.h"
#include "engine/render/gl/ImageFiles.h"

namespace rr {

// The caller owns the returned id and must pass it to deleteTexture, since GlTexture has no
// destructor. The new texture stays bound on the active unit.
GlTexture uploadTexture(const RgbaImage& image, bool repeat) {
    GlTexture t;
    t.width = image.width;
    t.height = image.height;
    glGenTextures(1, &t.id);
    glBindTexture(GL_TEXTURE_2D, t.id);
    // The alignment is global GL state, so it is set here rather than assumed. RGBA rows are width
    // * 4 bytes and so always fit an alignment of 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, image.pixels.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    const GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    return t;
}

void deleteTexture(GlTexture& texture) {
    // The function pointer is tested as well, because it is null while GL is not loaded. Resetting
    // the struct makes a second call do nothing.
    if (texture.id && glDeleteTextures) glDeleteTextures(1, &texture.id);
    texture = {};
}

Textures::Textures(Assets* assets, std::filesystem::path cookedDir)
    : assets_(assets), cookedDir_(std::move(cookedDir)) {
    RgbaImage white;
    white.width = white.height = 1;
    white.pixels = {255, 255, 255, 255};
    white_ = uploadTexture(white, false);
    const auto png = cookedDir_.empty() ? std::filesystem::path() : cookedDir_ / "sprites" / "atlas.png";
    // The lambda holds its own copy of the path, and loadAtlasPixels touches neither GL nor
    // members, so it can run beside the render thread.
    if (!png.empty() && std::filesystem::exists(png))
        atlasPixels_ = std::async(std::launch::async, [png] { return loadAtlasPixels(png); });
}

// The cook's raw copy of the atlas (atlas.rgba, already premultiplied) is read
// as it is; without one, or when it is unreadable, the PNG is decoded.
RgbaImage Textures::loadAtlasPixels(const std::filesystem::path& png) {
    const auto raw = std::filesystem::path(png).replace_extension(".rgba");
    // On failure last_write_time returns the smallest time, so a PNG whose time can't be read
    // would make the comparison true. Both error codes are therefore tested after it.
    std::error_code ec, pngEc;
    // One older than the PNG is left from an earlier cook: not used.
    if (std::filesystem::exists(raw, ec) &&
        std::filesystem::last_write_time(raw, ec) >= std::filesystem::last_write_time(png, pngEc) &&
        !ec && !pngEc) {
        try {
            rawrgba::Picture p = rawrgba::read(raw);
            return RgbaImage{p.width, p.height, std::move(p.premultipliedRgba)};
        } catch (const std::exception& e) {
            logWarning("{}; decoding {} instead", e.what(), png.filename().string());
        }
    }
    RgbaImage img = loadImageFile(png);
    premultiplyAlpha(img);
    return img;
}

Textures::~Textures() {
    deleteTexture(white_);
    // The pages own the atlas textures. The entries of atlasSprites_ only repeat a page's id and
    // must not be deleted themselves.
    for (GlTexture& page : atlasPages_) deleteTexture(page);
    for (auto& [name, s] : sprites_) deleteTexture(s.own);
    for (auto& [name, t] : textures_) deleteTexture(t.tex);
}

bool Textures::warnOnce(const std::string& key, const std::string& message) {
    // insert reports false for a key seen before. Callers prefix keys with "sprite:" or
    // "texture:", so one path used as both can warn once for each.
    if (!warned_.insert(key).second) return false;
    logWarning("{}", message);
    return true;
}

void Textures::loadAtlas() {
    // Set before any early return or throw, so a missing or broken atlas is not tried again at
    // every sprite lookup.
    atlasTried_ = true;
    if (cookedDir_.empty()) return;
    const auto dir = cookedDir_ / "sprites";
    const auto jsonFile = dir / "atlas.json";
    const auto pngFile = dir / "atlas.png";
    if (!std::filesystem::exists(jsonFile) || !std::filesystem::exists(pngFile)) return;
    try {
        const nlohmann::json doc = readJsonFile(jsonFile);
        RgbaImage img;
        // The decode thread's result; it rethrows what the decode threw.
        img = atlasPixels_.valid() ? atlasPixels_.get() : loadAtlasPixels(pngFile);
        const int w = doc.at("width").get<int>(), h = doc.at("height").get<int>();
        // The sprite rectangles are divided by this width and height below, so a picture of
        // another size would shift every UV.
        if (w != img.width || h != img.height)
            throw std::runtime_error(fmt::format("it says {} x {} but atlas.png is {} x {}", w, h,
                                                 img.width, img.height));
        // The factor the pictures were scaled by in the atlas. At 0.5, a region 64 pixels wide
        // reports a sprite width of 128.
        const float scale = doc.contains("scale") ? doc.at("scale").get<float>() : 1.0f;
        if (!(scale > 0.0f)) throw std::runtime_error("its scale is not above 0");
        // Further pages (atlas1.png, ...) when one was not enough; every page
        // has the size of the first.
        std::vector<std::string> pageFiles{"atlas.png"};
        if (doc.contains("pages")) pageFiles = doc.at("pages").get<std::vector<std::string>>();
        if (pageFiles.empty() || pageFiles.front() != "atlas.png")
            throw std::runtime_error("its first page is not atlas.png");
        std::vector<RgbaImage> pages(pageFiles.size());
        pages[0] = std::move(img);
        for (size_t i = 1; i < pageFiles.size(); ++i) {
            const std::filesystem::path file = dir / pageFiles[i];
            // The parent test rejects names that lead to another folder, such as "sub/a.png". An
            // empty name would pass it, as dir / "" still has dir as its parent, so it is tested
            // separately.
            if (file.parent_path() != dir || pageFiles[i].empty())
                throw std::runtime_error(fmt::format("page '{}' is not beside it", pageFiles[i]));
            pages[i] = loadAtlasPixels(file);
            if (pages[i].width != w || pages[i].height != h)
                throw std::runtime_error(fmt::format("it says {} x {} but {} is {} x {}", w, h,
                                                     pageFiles[i], pages[i].width,
                                                     pages[i].height));
        }
        // The page of each sprite is kept aside because the texture ids don't exist until the
        // pages are uploaded.
        std::map<std::string, size_t, std::less<>> pageOf;
        for (const auto& [name, r] : doc.at("sprites").items()) {
            const float x = r.at("x").get<float>(), y = r.at("y").get<float>();
            const float sw = r.at("w").get<float>(), sh = r.at("h").get<float>();
            const int page = r.contains("page") ? r.at("page").get<int>() : 0;
            if (page < 0 || static_cast<size_t>(page) >= pages.size())
                throw std::runtime_error(
                    fmt::format("sprite '{}' is on page {} of {}", name, page, pages.size()));
            pageOf[name] = static_cast<size_t>(page);
            // UVs are fractions of the page: x = 256 and w = 128 on a page 1024 wide give u0 =
            // 0.25 and u1 = 0.375. The texture id 0 is filled in after the upload.
            atlasSprites_[name] =
                Sprite{0, x / w, y / h, (x + sw) / w, (y + sh) / h, sw / scale, sh / scale};
        }
        // Uploading waits until all entries have been read, so a bad entry throws before any GL
        // texture is made.
        for (const RgbaImage& page : pages) atlasPages_.push_back(uploadTexture(page, false));
        for (auto& [name, s] : atlasSprites_) s.texture = atlasPages_[pageOf[name]].id;
        logInfo("sprite atlas {}: {} sprites, {} x {}{}", pngFile.string(), atlasSprites_.size(), w,
                h, pages.size() > 1 ? fmt::format(", {} pages", pages.size()) : "");
    } catch (const std::exception& e) {
        // Entries may already be filled when something throws. Both containers are emptied so that
        // hasAtlas() is false and sprite() finds nothing here.
        atlasSprites_.clear();
        for (GlTexture& page : atlasPages_) deleteTexture(page);
        atlasPages_.clear();
        logWarning("sprite atlas {} is not usable ({}); sprites come from their own files",
                   jsonFile.string(), e.what());
    }
}

namespace {
// SVGs are drawn at a power of two of the shown size, so a sprite that grows
// a little (an animation) is not rasterized again every frame.
int rasterBucket(int pixels) {
    int size = 32;
    while (size < pixels && size < 2048) size *= 2;
    return size;
}
}  // namespace

const Textures::Sprite* Textures::sprite(const SpriteHandle& handle, int pixelWidth,
                                         int pixelHeight) {
    if (handle.empty()) return nullptr;
    if (!atlasTried_) loadAtlas();
    if (auto it = atlasSprites_.find(handle.path); it != atlasSprites_.end()) return &it->second;

    // Creates an empty entry on the first request. Map nodes don't move, so the returned pointer
    // survives later insertions.
    SpriteEntry& e = sprites_[handle.path];
    if (e.failed) return nullptr;
    const int wanted = rasterBucket(std::max(pixelWidth, pixelHeight));
    // A file that is not an SVG is loaded once whatever its shown size. An SVG drawn at 128 serves
    // 100 and 120 pixels, is redrawn at 256 for 200, and is not redrawn when it shrinks again.
    if (e.own.id && (!e.svg || wanted <= e.rasterSize)) return &e.sprite;
    try {
        if (!assets_) throw std::runtime_error("the world has no Assets service");
        const ImageInfo& info = assets_->sprite(handle);
        RgbaImage img;
        if (info.format == ImageFormat::Svg) {
            // The longer side gets the wanted size and the other follows the aspect: 200 x 100 at
            // 256 becomes 256 x 128. The shorter side is kept at 1 or more for very thin pictures.
            const float aspect = info.height > 0 ? static_cast<float>(info.width) / info.height : 1;
            const int w =
                aspect >= 1 ? wanted : std::max(1, static_cast<int>(std::lround(wanted * aspect)));
            const int h =
                aspect >= 1 ? std::max(1, static_cast<int>(std::lround(wanted / aspect))) : wanted;
            img = rasterizeSvg(info.file, w, h);
            e.svg = true;
            e.rasterSize = wanted;
        } else {
            img = loadImageFile(info.file);
        }
        premultiplyAlpha(img);
        deleteTexture(e.own);
        e.own = uploadTexture(img, false);
        // Width and height come from the asset's info, not the rasterized size, so border slicing
        // doesn't change when an SVG is redrawn larger.
        e.sprite = Sprite{
            e.own.id, 0, 0, 1, 1, static_cast<float>(info.width), static_cast<float>(info.height)};
        return &e.sprite;
    } catch (const std::exception& ex) {
        e.failed = true;
        warnOnce("sprite:" + handle.path,
                 fmt::format("sprite '{}' cannot be drawn: {}", handle.path, ex.what()));
        return nullptr;
    }
}

unsigned Textures::texture(const TextureHandle& handle, TextureQuality quality) {
    if (handle.empty()) return 0;
    TextureEntry& e = textures_[handle.path];
    if (e.failed) return 0;
    if (!e.tex.id) {
        try {
            if (!assets_) throw std::runtime_error("the world has no Assets service");
            const ImageInfo& info = assets_->texture(handle);
            RgbaImage img = info.format == ImageFormat::Svg
                                ? rasterizeSvg(info.file, std::clamp(info.width, 16, 2048),
                                               std::clamp(info.height, 16, 2048))
                                : loadImageFile(info.file);
            // Meshes put v = 0 at the bottom of a picture.
            flipRows(img);
            e.tex = uploadTexture(img, true);
        } catch (const std::exception& ex) {
            e.failed = true;
            warnOnce("texture:" + handle.path,
                     fmt::format("texture '{}' cannot be drawn: {}", handle.path, ex.what()));
            return 0;
        }
    }
    // The number of largest mip levels to leave out: a 1024 texture is sampled from 512 at Half
    // and from 256 at the lowest quality.
    const int skip = quality == TextureQuality::Full ? 0 : quality == TextureQuality::Half ? 1 : 2;
    // Never skip down to nothing: a tiny texture keeps its one level.
    const int levels = static_cast<int>(std::floor(std::log2(std::max(e.tex.width, e.tex.height))));
    // A 2 x 2 texture has level 1 as its last, so a skip of 2 becomes 1.
    const int base = std::min(skip, levels);
    // baseLevel starts at -1, so the first call always sets it; later calls touch GL only when the
    // quality changes. The level belongs to the texture, so the latest request applies to all
    // users of the id.
    if (base != e.baseLevel) {
        glBindTexture(GL_TEXTURE_2D, e.tex.id);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, base);
        e.baseLevel = base;
    }
    return e.tex.id;
}

}  // namespace rr
