#pragma once

// GL textures for what the scene and the UI show, loaded once per handle:
// material textures ("_MainTex", repeating, mipmapped) and UI sprites. Sprites
// come from the cooked atlas when the build made one (atlas.png + atlas.json
// under <cooked>/sprites; every page of it, atlas1.png and on, when the cook
// needed more than one), else from their own files: a PNG as it is, an SVG
// rasterized at the size it is shown (again when it is shown larger).
// A texture that cannot be loaded is logged once and drawn as plain colour.

#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/AssetKinds.h"
#include "engine/platform/Device.h"
#include "engine/render/gl/ImageFiles.h"

namespace rr {

class Assets;
struct RgbaImage;

struct GlTexture {
    unsigned id = 0;
    int width = 0;
    int height = 0;
};

// Uploads an RGBA image (rows top first) with mipmaps.
GlTexture uploadTexture(const RgbaImage& image, bool repeat);
void deleteTexture(GlTexture& texture);

class Textures {
public:
    struct Sprite {
        unsigned texture = 0;
        float u0 = 0, v0 = 0, u1 = 1, v1 = 1;  // v0 is the top edge
        float width = 0, height = 0;           // the picture's own size in pixels
    };

    // `cookedDir` may be empty or lack an atlas; sprites then come from their files.
    // `assets` may be null (a world without content): only plain colour is drawn.
    Textures(Assets* assets, std::filesystem::path cookedDir);
    Assets* assets() const { return assets_; }
    ~Textures();
    Textures(const Textures&) = delete;
    Textures& operator=(const Textures&) = delete;

    // Null when the sprite cannot be drawn. pixelW/H: the size it is shown at.
    const Sprite* sprite(const SpriteHandle& handle, int pixelWidth, int pixelHeight);
    // 0 when there is no such texture. Textures skip their largest mip levels
    // at lower texture qualities.
    unsigned texture(const TextureHandle& handle, TextureQuality quality);
    // A 1 x 1 white texture, for plain colour.
    unsigned white() const { return white_.id; }
    bool hasAtlas() const { return !atlasPages_.empty(); }

private:
    struct SpriteEntry {
        Sprite sprite;
        GlTexture own;       // a sprite outside the atlas
        int rasterSize = 0;  // the longer side an SVG was drawn at
        bool svg = false;
        bool failed = false;
    };
    void loadAtlas();
    static RgbaImage loadAtlasPixels(const std::filesystem::path& png);
    bool warnOnce(const std::string& key, const std::string& message);

    Assets* assets_;
    std::filesystem::path cookedDir_;
    bool atlasTried_ = false;
    // The atlas's pixels, decoded (and premultiplied) on a thread of their
    // own from construction on, while the first frame's shader builds.
    std::future<RgbaImage> atlasPixels_;
    std::vector<GlTexture> atlasPages_;  // page 0 is atlas.png
    std::map<std::string, Sprite, std::less<>> atlasSprites_;
    std::map<std::string, SpriteEntry, std::less<>> sprites_;
    struct TextureEntry {
        GlTexture tex;
        int baseLevel = -1;
        bool failed = false;
    };
    std::map<std::string, TextureEntry, std::less<>> textures_;
    GlTexture white_;
    std::set<std::string> warned_;
};

}  // namespace rr
