// The sprite atlas cooker on small fixture folders: where sprites land, what
// the pixels are, pictures cooked apart, and the errors a bad source gives.

#include "tools/atlas/AtlasCooker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "engine/render/RawRgba.h"
#include "tests/engine/render/AssetTestSupport.h"

namespace rr::tools {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::HasSubstr;

// Cooks folders of tiny pictures made on the spot and checks the files that come out. The cooker
// tests write sources into a temporary folder, run cookAtlas, then read atlas.json and decode the
// PNG pages; the index gives the positions at which pixels are looked up, so index and picture are
// checked against each other. Sources are plain one-colour rectangles, which makes the expected
// value of a sampled pixel known in advance. The last test leaves files out and hands rectangles
// straight to packRects.
struct Image {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    // Rows are stored top to bottom, four bytes a pixel: in a 64 wide picture (10, 10) starts at
    // byte (10 * 64 + 10) * 4 = 2600. There is no range check, so callers must keep x and y inside
    // the picture.
    const uint8_t* at(int x, int y) const { return &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4]; }
};

Image loadPng(const fs::path& file) {
    Image img;
    int channels = 0;
    // The final 4 makes the decoder deliver RGBA whatever the file holds, which the size computed
    // for the copy below relies on; `channels` only receives the file's own count.
    unsigned char* data = stbi_load(file.c_str(), &img.w, &img.h, &channels, 4);
    if (!data) throw std::runtime_error("cannot read " + file.string());
    img.rgba.assign(data, data + size_t(img.w) * size_t(img.h) * 4);
    stbi_image_free(data);
    return img;
}

// A missing file reads as empty text, which json::parse rejects with an exception, so the calling
// test fails instead of going on with an empty index.
json readJson(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return json::parse(s.str());
}

std::string rectSvg(int w, int h, const char* colour) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(w) +
           "\" height=\"" + std::to_string(h) + "\"><rect width=\"" + std::to_string(w) +
           "\" height=\"" + std::to_string(h) + "\" fill=\"" + colour + "\"/></svg>";
}

class AtlasCookerTest : public ::testing::Test {
protected:
    // Sources live under root() and results under outside(), so a second cook in the same test
    // does not meet its own output among the sources.
    rr::test::TempContent dir;
    fs::path sprites() const { return dir.root() / "sprites"; }
    fs::path out() const { return dir.outside() / "cooked"; }
};

TEST_F(AtlasCookerTest, SpritesLandWhereTheIndexSaysWithTheirSizesAndColours) {
    dir.write("sprites/ui/red.svg", rectSvg(20, 10, "#ff0000"));
    dir.write("sprites/ui/green.svg", rectSvg(30, 30, "#00ff00"));
    // Sized by its viewBox only, drawn half transparent.
    dir.write("sprites/blue.svg",
              R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 8 40">)"
              R"(<rect width="8" height="40" fill="#0000ff" fill-opacity="0.5"/></svg>)");
    // Must be passed over without an error; the sprite counts of 3 below depend on it.
    dir.write("sprites/notes.txt", "not a picture");

    const AtlasResult r = cookAtlas(sprites(), out());
    const json index = readJson(out() / "atlas.json");
    const Image atlas = loadPng(out() / "atlas.png");
    ASSERT_EQ(index["width"], atlas.w);
    ASSERT_EQ(index["height"], atlas.h);
    // The page list appears only when one page is not enough; SeveralPagesAreListedWhenOneIsFull
    // covers that form.
    EXPECT_FALSE(index.contains("pages"));
    ASSERT_EQ(index["sprites"].size(), 3u);
    EXPECT_EQ(r.sprites.size(), 3u);

    struct Expect {
        const char* handle;
        int w, h;
        uint8_t r, g, b, a;
    };
    // A handle is the path below the sprites folder without its extension.
    const Expect expected[] = {
        {"ui/red", 20, 10, 255, 0, 0, 255},
        {"ui/green", 30, 30, 0, 255, 0, 255},
        {"blue", 8, 40, 0, 0, 255, 128},  // straight alpha: full blue at half cover
    };
    struct Box {
        int x, y, w, h;
    };
    std::vector<Box> boxes;
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.handle);
        ASSERT_TRUE(index["sprites"].contains(e.handle));
        const json& s = index["sprites"][e.handle];
        const Box b{s["x"], s["y"], s["w"], s["h"]};
        EXPECT_EQ(b.w, e.w);
        EXPECT_EQ(b.h, e.h);
        // Two pixels of padding are required on all four sides. These are assertions because the
        // lookups below, one of them a pixel left of the sprite, would otherwise read outside the
        // picture.
        ASSERT_GE(b.x, 2);
        ASSERT_GE(b.y, 2);
        ASSERT_LE(b.x + b.w + 2, atlas.w);
        ASSERT_LE(b.y + b.h + 2, atlas.h);
        // Two opposite corners and the centre: for the 20 x 10 red sprite the offsets (0, 0), (19,
        // 9) and (10, 5). A box that is off by one shows at a corner.
        for (auto [x, y] : {std::pair{b.x, b.y},
                            {b.x + b.w - 1, b.y + b.h - 1},
                            {b.x + b.w / 2, b.y + b.h / 2}}) {
            const uint8_t* p = atlas.at(x, y);
            EXPECT_EQ(p[0], e.r);
            EXPECT_EQ(p[1], e.g);
            EXPECT_EQ(p[2], e.b);
            EXPECT_NEAR(p[3], e.a, 1);
        }
        // The padding is transparent but carries the edge colour, so
        // filtering at the edge does not darken it.
        const uint8_t* pad = atlas.at(b.x - 1, b.y + b.h / 2);
        EXPECT_EQ(pad[3], 0);
        EXPECT_EQ(pad[0], e.r);
        EXPECT_EQ(pad[2], e.b);
        boxes.push_back(b);
    }
    // With their padding, no two sprites share a pixel.
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j) {
            const Box &a = boxes[i], &b = boxes[j];
            // Both boxes are grown by their padding, and a gap along one axis is enough. A sprite
            // at x = 2 with width 20 claims pixels up to 24, so a neighbour to its right must
            // start at 26 or later.
            const bool apart = a.x + a.w + 2 <= b.x - 2 || b.x + b.w + 2 <= a.x - 2 ||
                               a.y + a.h + 2 <= b.y - 2 || b.y + b.h + 2 <= a.y - 2;
            EXPECT_TRUE(apart) << expected[i].handle << " and " << expected[j].handle;
        }

    // The raw copy the renderer starts from: the same pixels, premultiplied.
    const rr::rawrgba::Picture raw = rr::rawrgba::read(out() / "atlas.rgba");
    ASSERT_EQ(raw.width, atlas.w);
    ASSERT_EQ(raw.height, atlas.h);
    size_t differing = 0;
    for (int y = 0; y < atlas.h; ++y)
        for (int x = 0; x < atlas.w; ++x) {
            const uint8_t* p = atlas.at(x, y);
            const uint8_t* q = &raw.premultipliedRgba[(size_t(y) * size_t(atlas.w) + size_t(x)) * 4];
            // Adding 127 before the division rounds to nearest: 255 at alpha 128 gives (32640 +
            // 127) / 255 = 128. The comparison is exact, so the raw writer has to round the same
            // way.
            for (int c = 0; c < 3; ++c) differing += q[c] != (p[c] * p[3] + 127) / 255;
            differing += q[3] != p[3];
        }
    EXPECT_EQ(differing, 0u);
}

TEST_F(AtlasCookerTest, BigPicturesAreCookedApartAndStaleOnesRemoved) {
    dir.write("sprites/icon.svg", rectSvg(16, 16, "#ff0000"));
    dir.write("sprites/loading/street.svg", rectSvg(64, 36, "#00ff00"));
    AtlasOptions options;
    // One side over the limit is enough: 64 x 36 is cooked apart although 36 is below 40, while
    // the 16 x 16 icon stays in the atlas.
    options.separateOver = 40;
    cookAtlas(sprites(), out(), options);
    json index = readJson(out() / "atlas.json");
    EXPECT_TRUE(index["sprites"].contains("icon"));
    EXPECT_FALSE(index["sprites"].contains("loading/street"));
    ASSERT_TRUE(index["images"].contains("loading/street"));
    EXPECT_EQ(index["images"]["loading/street"]["file"], "loading/street.png");
    const Image big = loadPng(out() / "loading/street.png");
    EXPECT_EQ(big.w, 64);
    EXPECT_EQ(big.h, 36);
    EXPECT_EQ(big.at(10, 10)[1], 255);

    fs::remove(sprites() / "loading/street.svg");
    // The same output folder is used again, so the cook must delete the picture whose source has
    // gone as well as drop its entry.
    cookAtlas(sprites(), out(), options);
    EXPECT_FALSE(fs::exists(out() / "loading/street.png"));
    EXPECT_TRUE(readJson(out() / "atlas.json")["images"].empty());
}

TEST_F(AtlasCookerTest, ScaleMultipliesTheNaturalSize) {
    dir.write("sprites/a.svg", rectSvg(10, 6, "#ff0000"));
    AtlasOptions options;
    options.scale = 2.5;
    const AtlasResult r = cookAtlas(sprites(), out(), options);
    ASSERT_EQ(r.sprites.size(), 1u);
    EXPECT_EQ(r.sprites[0].w, 25);
    EXPECT_EQ(r.sprites[0].h, 15);
}

TEST_F(AtlasCookerTest, SeveralPagesAreListedWhenOneIsFull) {
    for (const char* name : {"a", "b", "c"})
        dir.write(std::string("sprites/") + name + ".svg", rectSvg(40, 40, "#ff0000"));
    AtlasOptions options;
    // A 40 pixel sprite with its padding takes 44, and two would need 88 of the 64 available, so
    // each gets its own page. The limit of 50 below keeps them from being cooked apart instead.
    options.maxPageSize = 64;
    options.separateOver = 50;
    cookAtlas(sprites(), out(), options);
    const json index = readJson(out() / "atlas.json");
    ASSERT_EQ(index["pages"], json({"atlas.png", "atlas1.png", "atlas2.png"}));
    std::set<int> used;
    for (const auto& [handle, s] : index["sprites"].items()) used.insert(s["page"].get<int>());
    EXPECT_EQ(used, (std::set<int>{0, 1, 2}));
    EXPECT_EQ(loadPng(out() / "atlas2.png").w, 64);
}

TEST_F(AtlasCookerTest, BadSourcesAreErrorsNamingTheFileAndNothingIsWritten) {
    const struct {
        const char* file;
        const char* text;
        const char* says;
    } cases[] = {
        {"sprites/bad/broken.svg", "<svg><g>", "not a readable SVG"},
        {"sprites/bad/html.svg", "<html></html>", "not a readable SVG"},
        {"sprites/bad/nosize.svg", R"(<svg xmlns="http://www.w3.org/2000/svg"><g/></svg>)",
         "has no size"},
        {"sprites/bad/fake.png", "not a png at all", "not a readable PNG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        rr::test::TempContent fresh;
        // A good sprite sits beside each bad one, to show that a single bad source stops the whole
        // cook.
        fresh.write("sprites/good.svg", rectSvg(4, 4, "#ff0000"));
        const fs::path bad = fresh.write(c.file, c.text);
        try {
            cookAtlas(fresh.root() / "sprites", fresh.outside() / "cooked");
            // Reached only when nothing was thrown; without it the case would pass with its
            // message unchecked.
            ADD_FAILURE() << "no error";
        } catch (const CookError& e) {
            EXPECT_THAT(e.what(), HasSubstr(bad.string()));
            EXPECT_THAT(e.what(), HasSubstr(c.says));
        }
        EXPECT_FALSE(fs::exists(fresh.outside() / "cooked" / "atlas.json"));
    }
    EXPECT_THROW(cookAtlas(dir.root() / "nowhere", out()), CookError);
}

TEST(AtlasPacking, RectanglesNeverOverlapAndSpillOntoMorePagesWhenFull) {
    // The fixed seed repeats the same rectangles on each run, so a failure can be reproduced.
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> side(4, 90);
    for (int maxPage : {2048, 256}) {
        SCOPED_TRACE(maxPage);
        std::vector<PackRect> rects(300);
        for (PackRect& r : rects) r.w = side(rng), r.h = side(rng);
        // Fills in page, x and y of each rectangle and returns one size that holds for all pages.
        // Sides average 47, so 300 rectangles cover roughly 660,000 pixels: well within 2048 x
        // 2048, but about ten times a 256 x 256 page.
        const auto [w, h] = packRects(rects, maxPage);
        EXPECT_LE(w, maxPage);
        EXPECT_LE(h, maxPage);
        int pages = 0;
        for (const PackRect& r : rects) {
            ASSERT_GE(r.page, 0);
            ASSERT_GE(r.x, 0);
            ASSERT_GE(r.y, 0);
            ASSERT_LE(r.x + r.w, w);
            ASSERT_LE(r.y + r.h, h);
            pages = std::max(pages, r.page + 1);
        }
        for (size_t i = 0; i < rects.size(); ++i)
            for (size_t j = i + 1; j < rects.size(); ++j) {
                const PackRect &a = rects[i], &b = rects[j];
                // Positions count from the corner of their own page, so equal coordinates on
                // different pages are no overlap.
                if (a.page != b.page) continue;
                ASSERT_TRUE(a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y ||
                            b.y + b.h <= a.y)
                    << i << " and " << j;
            }
        if (maxPage == 2048) {
            EXPECT_EQ(pages, 1);
            // The page chosen is the smallest power of two that works, not the largest.
            EXPECT_LT(w * h, 2048 * 2048);
        } else {
            EXPECT_GT(pages, 1);
        }
    }
    // Wider than the largest page, so spilling onto another page cannot help and an error is
    // expected.
    std::vector<PackRect> tooBig{{300, 10}};
    EXPECT_THROW(packRects(tooBig, 256), CookError);
}

}  // namespace
}  // namespace rr::tools
