#pragma once

// The sprite atlas cooker: rasterizes every SVG and PNG under a sprite folder
// and packs them into RGBA pages with padding, so the renderer binds one
// texture for the whole UI. Pictures too big to share a page (the full-screen
// loading scenes) are written as pictures of their own beside the atlas.
//
//   <out>/atlas.png            page 0 (straight alpha)
//   <out>/atlas1.png, ...      further pages, only when page 0 is full
//   <out>/atlas.json           {"width", "height", "sprites": {handle: {x, y, w, h}},
//                               "images": {handle: {"file", "w", "h"}}}
//   <out>/<handle>.png         each separate picture
//
// With several pages every sprite also says "page" and the top level lists
// "pages"; all pages have the same size. A single page is cut to its last
// used row (in steps of 16). A handle is the path under the
// sprite folder without its extension.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace rr::tools {

// A source that cannot be read or drawn, or options that make no sense; the
// message names the file.
class CookError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct AtlasOptions {
    double scale = 1.0;       // natural size times this
    int padding = 2;          // pixels around every sprite, filled with its edge colours
    int maxPageSize = 2048;   // GLES 3.0 promises at least 2048
    int separateOver = 1024;  // a picture wider or taller than this gets its own file
};

struct PackedSprite {
    std::string handle;
    std::filesystem::path source;
    int page = 0;
    int x = 0, y = 0, w = 0, h = 0;
};

struct SeparateImage {
    std::string handle;
    std::filesystem::path source;
    std::string file;  // relative to the output folder
    int w = 0, h = 0;
};

struct AtlasResult {
    int width = 0, height = 0;  // of every page
    std::vector<std::string> pages;
    std::vector<PackedSprite> sprites;  // sorted by handle
    std::vector<SeparateImage> images;  // sorted by handle
};

// Throws CookError; writes nothing when a source is bad.
AtlasResult cookAtlas(const std::filesystem::path& sourceRoot, const std::filesystem::path& outDir,
                      const AtlasOptions& options = {});

// Packing alone, for sizes in pixels (padding included by the caller): the
// position of each rectangle on its page. Exposed for tests.
struct PackRect {
    int w = 0, h = 0;
    int page = -1, x = 0, y = 0;
};
// Chooses the smallest power-of-two page (up to maxPageSize square) that
// holds everything (before any cut of the height); spills onto more pages of maxPageSize when one
// is not enough. Returns the page size; throws CookError when a rectangle is larger than a page.
std::pair<int, int> packRects(std::vector<PackRect>& rects, int maxPageSize);

}  // namespace rr::tools
