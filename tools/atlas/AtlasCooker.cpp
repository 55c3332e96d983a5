/*
 * Turns a folder of SVG and PNG sprites into atlas pages, separate pictures for the large ones and
 * a JSON index. cookAtlas drives the run: sources are found in handle order, decoded to
 * straight-alpha pixels at the requested scale, then split by size into packed and separate. The
 * packed ones get padded rectangles from packRects, are copied onto their page and have their
 * colours spread into the transparent pixels around them. Rectangles and pictures are matched by
 * index alone, so neither list may be reordered between packing and copying. Failures surface as
 * CookError, and old pictures are removed only after the new files and index are written.
 */
#include "tools/atlas/AtlasCooker.h"

#include "engine/render/RawRgba.h"

#include <cairo.h>
#include <fmt/format.h>
#include <librsvg/rsvg.h>
#include <stb/stb_image_write.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <set>

namespace rr::tools {

namespace fs = std::filesystem;

namespace {

// Straight-alpha RGBA, row by row.
struct Picture {
    int w = 0, h = 0;
    // Holds w * h * 4 bytes with no gap between rows, so pixel (x, y) starts at (y * w + x) * 4.
    std::vector<uint8_t> rgba;
};

// These deleters let unique_ptr own the C handles, so a CookError thrown halfway through a drawing
// still releases them.
struct CairoSurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct GObjectDeleter {
    void operator()(RsvgHandle* h) const { g_object_unref(h); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, CairoSurfaceDeleter>;
using CairoPtr = std::unique_ptr<cairo_t, CairoDeleter>;
using RsvgPtr = std::unique_ptr<RsvgHandle, GObjectDeleter>;

// Takes ownership of the error: the message is copied out before the GError is freed, so the
// caller must not touch it again. Null, or an error without a message, gives "unknown error".
std::string takeError(GError* error) {
    std::string text = error && error->message ? error->message : "unknown error";
    if (error) g_error_free(error);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// cairo's ARGB32 is premultiplied, native-endian 0xAARRGGBB.
Picture fromSurface(cairo_surface_t* surface) {
    // Cairo may still hold pending drawing; the flush is required before its pixel memory is read
    // directly.
    cairo_surface_flush(surface);
    Picture p;
    p.w = cairo_image_surface_get_width(surface);
    p.h = cairo_image_surface_get_height(surface);
    // The stride is in bytes and may be larger than w * 4, so rows are located by stride in the
    // surface but by width in the tightly packed result.
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    p.rgba.resize(size_t(p.w) * size_t(p.h) * 4);
    for (int y = 0; y < p.h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < p.w; ++x) {
            const uint32_t v = row[x];
            const uint32_t a = v >> 24;
            uint8_t* out = &p.rgba[(size_t(y) * size_t(p.w) + size_t(x)) * 4];
            // Zero alpha would divide by zero below, and a premultiplied pixel has no colour left
            // to recover. bleedColours gives such pixels a colour later.
            if (a == 0) {
                out[0] = out[1] = out[2] = out[3] = 0;
                continue;
            }
            // Adding a / 2 rounds to nearest: a stored 64 at alpha 128 gives (16320 + 64) / 128 =
            // 128. The cap keeps a channel larger than its alpha from wrapping around in the byte.
            auto unpremultiply = [a](uint32_t c) {
                return uint8_t(std::min<uint32_t>(255, (c * 255 + a / 2) / a));
            };
            out[0] = unpremultiply((v >> 16) & 0xff);
            out[1] = unpremultiply((v >> 8) & 0xff);
            out[2] = unpremultiply(v & 0xff);
            out[3] = uint8_t(a);
        }
    }
    return p;
}

// Cairo reports a failed creation through an error surface rather than a null pointer, so the
// status has to be checked before anything is drawn.
SurfacePtr newSurface(const fs::path& file, int w, int h) {
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        throw CookError(fmt::format("{}: cannot make a {}x{} picture: {}", file.string(), w, h,
                                    cairo_status_to_string(cairo_surface_status(surface.get()))));
    return surface;
}

// Rounds up, so 33 at scale 0.5 becomes 17. The small subtraction absorbs floating-point noise:
// 100 * 1.1 comes out slightly above 110 and would otherwise become 111. The minimum of 1 keeps a
// tiny sprite from getting an empty surface.
int scaled(double natural, double scale) {
    // A hair under a whole pixel stays that pixel; the game's size readers round up too.
    return std::max(1, int(std::ceil(natural * scale - 1e-6)));
}

Picture rasterizeSvg(const fs::path& file, double scale) {
    GError* error = nullptr;
    RsvgPtr handle(rsvg_handle_new_from_file(file.c_str(), &error));
    if (!handle)
        throw CookError(fmt::format("{}: not a readable SVG: {}", file.string(), takeError(error)));

    // Same size rule as the game's header reader: width and height in pixels
    // (or unitless), otherwise the viewBox.
    gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
    RsvgLength width{}, height{};
    RsvgRectangle viewBox{};
    rsvg_handle_get_intrinsic_dimensions(handle.get(), &hasWidth, &width, &hasHeight, &height,
                                         &hasViewBox, &viewBox);
    double natW = 0, natH = 0;
    // Both sides must be in pixels for this branch. A width of 100%, for example, has another unit
    // and leaves the size to the viewBox.
    if (hasWidth && hasHeight && width.unit == RSVG_UNIT_PX && height.unit == RSVG_UNIT_PX) {
        natW = width.length;
        natH = height.length;
    } else if (hasViewBox) {
        natW = viewBox.width;
        natH = viewBox.height;
    }
    // Written as a negated test so that NaN is rejected along with zero and negative sizes.
    if (!(natW > 0 && natH > 0))
        throw CookError(fmt::format(
            "{}: has no size: give the root <svg> a width and height in pixels or a viewBox",
            file.string()));

    // The surface has whole pixels while the viewport keeps the exact scaled size. A 33 pixel wide
    // drawing at 0.5 is drawn 16.5 wide on a 17 pixel surface, which keeps its proportions and
    // leaves the last half pixel transparent.
    const int w = scaled(natW, scale), h = scaled(natH, scale);
    SurfacePtr surface = newSurface(file, w, h);
    CairoPtr cr(cairo_create(surface.get()));
    const RsvgRectangle viewport{0, 0, natW * scale, natH * scale};
    if (!rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &error))
        throw CookError(fmt::format("{}: cannot be drawn: {}", file.string(), takeError(error)));
    // A cairo context remembers its first error, so this one check covers the drawing calls made
    // through it.
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
        throw CookError(fmt::format("{}: cannot be drawn: {}", file.string(),
                                    cairo_status_to_string(cairo_status(cr.get()))));
    return fromSurface(surface.get());
}

Picture loadPng(const fs::path& file, double scale) {
    SurfacePtr source(cairo_image_surface_create_from_png(file.c_str()));
    if (cairo_surface_status(source.get()) != CAIRO_STATUS_SUCCESS)
        throw CookError(fmt::format("{}: not a readable PNG: {}", file.string(),
                                    cairo_status_to_string(cairo_surface_status(source.get()))));
    // At scale 1 the decoded pixels are used directly, without a resampling step that could soften
    // them.
    if (scale == 1.0) return fromSurface(source.get());
    const int sw = cairo_image_surface_get_width(source.get());
    const int sh = cairo_image_surface_get_height(source.get());
    const int w = scaled(sw, scale), h = scaled(sh, scale);
    SurfacePtr surface = newSurface(file, w, h);
    CairoPtr cr(cairo_create(surface.get()));
    // The factors come from the rounded sizes, not from scale, so the picture fills the surface to
    // its last row and column. A 33 pixel width at 0.5 is drawn with 17 / 33.
    cairo_scale(cr.get(), double(w) / sw, double(h) / sh);
    cairo_set_source_surface(cr.get(), source.get(), 0, 0);
    // The filter belongs to the source pattern, so it can only be set after
    // cairo_set_source_surface has created that pattern.
    cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_GOOD);
    cairo_paint(cr.get());
    return fromSurface(surface.get());
}

struct Source {
    std::string handle;
    fs::path file;
};

// Every SVG and PNG under the root; a PNG beside its SVG is taken, as the game
// does (it is the cooked picture of that SVG).
std::vector<Source> findSources(const fs::path& root) {
    if (!fs::is_directory(root))
        throw CookError(fmt::format("{}: not a folder of sprites", root.string()));
    // The ordered map sorts sources by handle. Directory iteration order is unspecified, and
    // without the sort the packing could differ between machines.
    std::map<std::string, fs::path> byHandle;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const fs::path& p = it->path();
        if (p.filename().string().starts_with(".")) {
            // Skipping a dot folder's own entry is not enough; recursion must be turned off too,
            // or its contents would still be visited.
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file()) continue;
        const std::string ext = p.extension().string();
        if (ext != ".svg" && ext != ".png") continue;
        // The handle is the path below the root without its extension, with forward slashes:
        // cars/red.svg becomes cars/red. An SVG and a PNG of the same name therefore meet under
        // one key.
        const std::string handle = fs::relative(p, root).replace_extension().generic_string();
        auto [pos, fresh] = byHandle.emplace(handle, p);
        // Works in either order of discovery: a PNG found second replaces the SVG, and an SVG
        // found second leaves the PNG in place.
        if (!fresh && ext == ".png") pos->second = p;
    }
    std::vector<Source> out;
    for (auto& [handle, file] : byHandle) out.push_back({handle, file});
    return out;
}

// Transparent pixels take the average colour of their drawn neighbours, a few
// rings deep, so filtering at the sprite's edge does not pull in black.
void bleedColours(Picture& p, int x0, int y0, int w, int h, int rings) {
    // Marks pixels whose colour may be used as a source: at first those with any alpha, later also
    // those filled by an earlier ring. Only colour is written, so filled pixels stay fully
    // transparent.
    std::vector<uint8_t> known(size_t(w) * size_t(h));
    auto at = [&](int x, int y) {
        return &p.rgba[(size_t(y0 + y) * size_t(p.w) + size_t(x0 + x)) * 4];
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) known[size_t(y) * size_t(w) + size_t(x)] = at(x, y)[3] > 0;
    for (int ring = 0; ring < rings; ++ring) {
        // Pixels filled in this ring are marked known only after the scan. Marking them at once
        // would let colour run right and down across the whole area in a single ring.
        std::vector<std::pair<int, int>> filled;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (known[size_t(y) * size_t(w) + size_t(x)]) continue;
                int sum[3] = {0, 0, 0}, n = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        // Neighbours outside the given rectangle are ignored, which keeps the
                        // colours of an adjacent sprite on the same page out of the average.
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                        if (!known[size_t(ny) * size_t(w) + size_t(nx)]) continue;
                        const uint8_t* c = at(nx, ny);
                        sum[0] += c[0], sum[1] += c[1], sum[2] += c[2], ++n;
                    }
                if (n == 0) continue;
                uint8_t* c = at(x, y);
                for (int i = 0; i < 3; ++i) c[i] = uint8_t(sum[i] / n);
                filled.emplace_back(x, y);
            }
        // Nothing more can change: either every pixel has a colour, or the area is wholly
        // transparent and has none to spread.
        if (filled.empty()) break;
        for (auto [x, y] : filled) known[size_t(y) * size_t(w) + size_t(x)] = 1;
    }
}

void writePng(const fs::path& file, const Picture& p) {
    fs::create_directories(file.parent_path());
    if (!stbi_write_png(file.c_str(), p.w, p.h, 4, p.rgba.data(), p.w * 4))
        throw CookError(fmt::format("{}: cannot be written", file.string()));
}

// Skyline packing: the top edge of what is placed so far, as segments.
class Skyline {
public:
    // Segments run left to right without gaps over the full width, and y grows downwards. The
    // start is one segment at y 0, an empty page.
    Skyline(int w, int h) : w_(w), h_(h) { segments_.push_back({0, 0, w}); }

    // Tries the left end of each segment as the position. On success r.x and r.y are set and the
    // skyline is updated; on failure both stay as they were.
    bool place(PackRect& r) {
        // Lowest top edge first, then the least space wasted under it.
        int bestTop = h_ + 1, bestY = 0, bestX = 0, bestI = -1, bestWaste = 0;
        for (size_t i = 0; i < segments_.size(); ++i) {
            const int x = segments_[i].x;
            // Segments are sorted by x, so once one start sticks out on the right, all later ones
            // do too.
            if (x + r.w > w_) break;
            int y = 0, covered = 0, waste = 0;
            for (size_t j = i; j < segments_.size() && covered < r.w; ++j) {
                // The rectangle rests on the deepest edge it spans, since anything higher would
                // overlap a picture already placed.
                y = std::max(y, segments_[j].y);
                covered += segments_[j].w;
            }
            if (y + r.h > h_) continue;
            covered = 0;
            for (size_t j = i; j < segments_.size() && covered < r.w; ++j) {
                const int span = std::min(segments_[j].w, r.w - covered);
                // Counts the area that becomes unreachable. A width of 10 over a segment 6 wide at
                // y 4 and another 8 wide at y 10 rests at y 10 and wastes 6 * 6 + 4 * 0 = 36.
                waste += span * (y - segments_[j].y);
                covered += span;
            }
            const int top = y + r.h;
            if (top < bestTop || (top == bestTop && waste < bestWaste)) {
                bestTop = top, bestY = y, bestX = x, bestI = int(i), bestWaste = waste;
            }
        }
        if (bestI < 0) return false;
        r.x = bestX;
        r.y = bestY;
        // Replace the covered span with the new top.
        std::vector<Segment> next(segments_.begin(), segments_.begin() + bestI);
        next.push_back({bestX, bestY + r.h, r.w});
        const int end = bestX + r.w;
        for (size_t j = size_t(bestI); j < segments_.size(); ++j) {
            const Segment& s = segments_[j];
            // Segments wholly under the new rectangle vanish, and one that reaches past it keeps
            // only its right part. With end at 10, a segment at x 6 of width 8 becomes x 10, width
            // 4.
            if (s.x + s.w <= end) continue;
            if (s.x < end)
                next.push_back({end, s.y, s.x + s.w - end});
            else
                next.push_back(s);
        }
        segments_.clear();
        // Neighbours at the same height are joined, so the number of starting positions stays low
        // and a wide flat stretch counts as one.
        for (const Segment& s : next) {
            if (!segments_.empty() && segments_.back().y == s.y)
                segments_.back().w += s.w;
            else
                segments_.push_back(s);
        }
        return true;
    }

private:
    struct Segment {
        int x, y, w;
    };
    int w_, h_;
    std::vector<Segment> segments_;
};

// Places the rectangles that have no page yet, in the given order. Placed ones get page 0, which
// the caller renumbers if needed. Without partial it gives up at the first that does not fit,
// leaving some already marked; with partial it goes on, so smaller ones can still fill gaps.
bool packOnePage(std::vector<PackRect*>& order, int w, int h, bool partial) {
    Skyline sky(w, h);
    bool all = true;
    for (PackRect* r : order) {
        if (r->page >= 0) continue;
        PackRect trial = *r;
        if (sky.place(trial)) {
            *r = trial;
            r->page = 0;
        } else {
            all = false;
            if (!partial) return false;
        }
    }
    return all;
}

}  // namespace

// Sets x, y and page in each rectangle and returns the common page size. Sorting works on
// pointers, so the caller's vector keeps its order.
std::pair<int, int> packRects(std::vector<PackRect>& rects, int maxPageSize) {
    std::vector<PackRect*> all;
    for (PackRect& r : rects) {
        // Also guarantees that the multi-page loop ends: every rectangle fits an empty page, so
        // each round places at least one.
        if (r.w > maxPageSize || r.h > maxPageSize)
            throw CookError(fmt::format("a {}x{} picture does not fit a {}x{} page", r.w, r.h,
                                        maxPageSize, maxPageSize));
        r.page = -1;
        all.push_back(&r);
    }
    // A few orders, each tried on every page size; the first that fits wins.
    using Order = bool (*)(const PackRect*, const PackRect*);
    // Tallest first, largest area first, longest side first and widest first. No single order
    // packs best for every set of sprites.
    const Order orders[] = {
        [](const PackRect* a, const PackRect* b) {
            return a->h != b->h ? a->h > b->h : a->w > b->w;
        },
        [](const PackRect* a, const PackRect* b) { return a->w * a->h > b->w * b->h; },
        [](const PackRect* a, const PackRect* b) {
            return std::max(a->w, a->h) > std::max(b->w, b->h);
        },
        [](const PackRect* a, const PackRect* b) {
            return a->w != b->w ? a->w > b->w : a->h > b->h;
        },
    };
    // Smallest page first: widths grow before heights so pages stay landscape or square.
    for (int h = 64; h <= maxPageSize; h *= 2)
        for (int w = h; w <= std::min(maxPageSize, h * 2); w *= 2)
            for (Order order : orders) {
                // Sizes tried are 64x64, 128x64, 128x128, 256x128 and so on. With a limit of 1000
                // the last is 512x512, and anything larger goes to the full-size pages below.
                std::stable_sort(all.begin(), all.end(), order);
                // A failed attempt leaves some rectangles marked as placed, and packOnePage would
                // skip those, so the marks are cleared before each try.
                for (PackRect* r : all) r->page = -1;
                if (packOnePage(all, w, h, false)) return {w, h};
            }
    std::stable_sort(all.begin(), all.end(), orders[0]);
    // Several full-size pages.
    for (PackRect* r : all) r->page = -1;
    for (int page = 0;; ++page) {
        std::vector<PackRect*> left;
        for (PackRect* r : all)
            if (r->page < 0) left.push_back(r);
        if (left.empty()) break;
        const bool done = packOnePage(left, maxPageSize, maxPageSize, true);
        // The list holds only rectangles that had no page before this round, so page 0 here means
        // placed just now and never one from the first page.
        for (PackRect* r : left)
            if (r->page == 0) r->page = page;
        if (done) break;
    }
    return {maxPageSize, maxPageSize};
}

AtlasResult cookAtlas(const fs::path& sourceRoot, const fs::path& outDir,
                      const AtlasOptions& options) {
    // The negated test also rejects a NaN scale. The last condition ensures that the largest
    // packed picture still fits with its padding: with pages of 1024 and padding 2, separateOver
    // may be at most 1020.
    if (!(options.scale > 0) || options.padding < 0 || options.maxPageSize < 64 ||
        options.separateOver < 1 ||
        options.separateOver + 2 * options.padding > options.maxPageSize)
        throw CookError(fmt::format(
            "atlas options make no sense: scale {}, padding {}, page {}, separate over {}",
            options.scale, options.padding, options.maxPageSize, options.separateOver));

    struct Loaded {
        Source source;
        Picture picture;
    };
    std::vector<Loaded> packed;
    std::vector<Loaded> separate;
    for (Source& s : findSources(sourceRoot)) {
        Picture p = s.file.extension() == ".svg" ? rasterizeSvg(s.file, options.scale)
                                                 : loadPng(s.file, options.scale);
        // Decided before the picture is moved away. A picture exactly at the limit is still
        // packed; one pixel more on either side makes it separate.
        const bool alone = p.w > options.separateOver || p.h > options.separateOver;
        (alone ? separate : packed).push_back({std::move(s), std::move(p)});
    }

    const int pad = options.padding;
    std::vector<PackRect> rects;
    // Each rectangle includes the padding on both sides, and rects[i] belongs to packed[i] from
    // here on.
    for (const Loaded& l : packed) rects.push_back({l.picture.w + 2 * pad, l.picture.h + 2 * pad});
    AtlasResult result;
    if (rects.empty()) {
        // With nothing to pack, a single transparent 1x1 page is still written, so the atlas files
        // exist in every case.
        result.width = result.height = 1;
    } else {
        std::tie(result.width, result.height) = packRects(rects, options.maxPageSize);
    }
    int pageCount = 1;
    for (const PackRect& r : rects) pageCount = std::max(pageCount, r.page + 1);
    if (pageCount == 1 && !rects.empty()) {
        // A lone page ends where its sprites do (in steps of 16 rows): GLES 3
        // takes any size, and the empty rows would only cost memory.
        int used = 0;
        for (const PackRect& r : rects) used = std::max(used, r.y + r.h);
        // A lowest edge at 100 gives (100 + 15) / 16 * 16 = 112 rows. The minimum matters when the
        // page height is no multiple of 16, where rounding up could pass it.
        result.height = std::min(result.height, (used + 15) / 16 * 16);
    }

    std::vector<Picture> pages(static_cast<size_t>(pageCount));
    for (int i = 0; i < pageCount; ++i) {
        pages[size_t(i)].w = result.width;
        pages[size_t(i)].h = result.height;
        // Pages start fully transparent, which the colour spreading relies on to tell padding and
        // gaps from drawn pixels.
        pages[size_t(i)].rgba.assign(size_t(result.width) * size_t(result.height) * 4, 0);
        result.pages.push_back(i == 0 ? "atlas.png" : fmt::format("atlas{}.png", i));
    }
    for (size_t i = 0; i < packed.size(); ++i) {
        const Picture& src = packed[i].picture;
        const PackRect& r = rects[i];
        Picture& page = pages[size_t(r.page)];
        // The picture sits inside its padding. The index records this inner position and the
        // picture's own size, so the padding is never part of the sprite.
        const int x0 = r.x + pad, y0 = r.y + pad;
        for (int y = 0; y < src.h; ++y)
            std::copy_n(&src.rgba[size_t(y) * size_t(src.w) * 4], size_t(src.w) * 4,
                        &page.rgba[(size_t(y0 + y) * size_t(page.w) + size_t(x0)) * 4]);
        // Covers the whole padded cell. A ring reaches one pixel, diagonals included, so pad rings
        // carry an opaque edge to the cell's border and two more serve sprites whose own edge
        // pixels are transparent.
        bleedColours(page, r.x, r.y, r.w, r.h, pad + 2);
        result.sprites.push_back(
            {packed[i].source.handle, packed[i].source.file, r.page, x0, y0, src.w, src.h});
    }

    // Write: pages, separate pictures, then the index, dropping pictures a
    // previous cook left behind.
    fs::create_directories(outDir);
    // Canonical paths, so that the cleanup below recognises a file even when the directory walk
    // spells its path differently.
    std::set<fs::path> written;
    for (int i = 0; i < pageCount; ++i) {
        writePng(outDir / result.pages[size_t(i)], pages[size_t(i)]);
        written.insert(fs::weakly_canonical(outDir / result.pages[size_t(i)]));
    }
    // The first page again as the renderer uploads it, so the start reads it
    // without decoding a PNG.
    if (pageCount > 0) rawrgba::write(outDir / "atlas.rgba", pages[0].w, pages[0].h, pages[0].rgba);
    for (Loaded& l : separate) {
        Picture& p = l.picture;
        bleedColours(p, 0, 0, p.w, p.h, 2);
        // The handle may contain folders, so the picture keeps its place in the source tree;
        // writePng creates the folders it needs.
        const std::string file = l.source.handle + ".png";
        writePng(outDir / file, p);
        written.insert(fs::weakly_canonical(outDir / file));
        result.images.push_back({l.source.handle, l.source.file, file, p.w, p.h});
    }

    // One sprite a line: the index stays readable and diffs stay small.
    using Json = nlohmann::ordered_json;
    // The text is assembled by hand for the line layout, while names and values go through the
    // JSON library for correct quoting. The ordered type keeps the keys as written here: x, y, w,
    // h.
    std::string text =
        fmt::format("{{\n\"width\": {}, \"height\": {},\n", result.width, result.height);
    // The page list, and the page of each sprite below, appear only when there are several pages;
    // a reader has to take their absence as page 0.
    if (pageCount > 1) text += "\"pages\": " + Json(result.pages).dump() + ",\n";
    text += fmt::format("\"padding\": {}, \"scale\": {},\n\"sprites\": {{", pad,
                        Json(options.scale).dump());
    for (size_t i = 0; i < result.sprites.size(); ++i) {
        const PackedSprite& s = result.sprites[i];
        Json e{{"x", s.x}, {"y", s.y}, {"w", s.w}, {"h", s.h}};
        if (pageCount > 1) e["page"] = s.page;
        text += (i ? ",\n " : "\n ") + Json(s.handle).dump() + ": " + e.dump();
    }
    text += "\n},\n\"images\": {";
    for (size_t i = 0; i < result.images.size(); ++i) {
        const SeparateImage& s = result.images[i];
        const Json e{{"file", s.file}, {"w", s.w}, {"h", s.h}};
        text += (i ? ",\n " : "\n ") + Json(s.handle).dump() + ": " + e.dump();
    }
    text += "\n}\n}\n";
    const fs::path index = outDir / "atlas.json";
    {
        std::ofstream out(index, std::ios::binary);
        out << text;
        if (!out) throw CookError(fmt::format("{}: cannot be written", index.string()));
    }
    // Stale files are collected first and removed afterwards, because changing a directory while
    // iterating over it has unspecified results. Every .png under outDir that this run did not
    // write is deleted, so the folder must hold nothing but cooked pictures and must not contain
    // the sources.
    std::vector<fs::path> stale;
    for (const auto& entry : fs::recursive_directory_iterator(outDir))
        if (entry.is_regular_file() && entry.path().extension() == ".png" &&
            !written.count(fs::weakly_canonical(entry.path())))
            stale.push_back(entry.path());
    for (const fs::path& p : stale) fs::remove(p);
    return result;
}

}  // namespace rr::tools
