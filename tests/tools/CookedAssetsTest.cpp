// The cooked root of the Assets service, and the build's own cooked data.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

#include "engine/render/Assets.h"
#include "tests/engine/render/AssetTestSupport.h"

namespace rr::test {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// Gives each test a content folder and a separate cooked root, both served by one Assets. The
// members initialise in declaration order and each uses the one before it, so content, cooked and
// assets must stay in this order.
class CookedAssetsTest : public ::testing::Test {
protected:
    TempContent content;
    fs::path cooked = content.outside() / "cooked";
    Assets assets{content.root(), cooked};

    // Missing folders are made first because an ofstream does not create them. Binary mode keeps
    // the WAV and PNG bytes unchanged, and the temporary stream closes at the end of the
    // statement, so the file is complete before a lookup reads it.
    void writeCooked(const fs::path& relative, const std::string& bytes) {
        fs::create_directories((cooked / relative).parent_path());
        std::ofstream(cooked / relative, std::ios::binary) << bytes;
    }
};

TEST_F(CookedAssetsTest, ClipsAndPicturesAreFoundInTheCookedRootAfterTheContentFolder) {
    writeCooked("sounds/sfx/horn.wav", TempContent::wav(8000, 1, 16, 4000));
    const AudioClipInfo& horn = assets.clip({"sfx/horn"});
    EXPECT_EQ(horn.file, cooked / "sounds/sfx/horn.wav");
    // 4000 samples at 8000 per second last 0.5 s.
    EXPECT_NEAR(horn.duration, 0.5, 1e-9);

    // The content folder wins over the cooked root...
    writeCooked("sounds/sfx/click.wav", TempContent::wav(8000, 1, 16, 800));
    content.write("sounds/sfx/click.wav", TempContent::wav(8000, 1, 16, 400));
    EXPECT_EQ(assets.clip({"sfx/click"}).file, content.root() / "sounds/sfx/click.wav");

    // ...but a cooked PNG is taken before the SVG it was made from.
    content.write("sprites/loading/city.svg", R"(<svg width="1920" height="1080"/>)");
    writeCooked("sprites/loading/city.png", TempContent::png(1920, 1080));
    const ImageInfo& city = assets.sprite({"loading/city"});
    EXPECT_EQ(city.file, cooked / "sprites/loading/city.png");
    EXPECT_EQ(city.format, ImageFormat::Png);
    // A handle that spells out .svg gets the source itself, even while the cooked PNG is there.
    EXPECT_EQ(assets.sprite({"loading/city.svg"}).format, ImageFormat::Svg);

    // Turned off, only the content folder counts, and the error says where it looked.
    assets.setCookedRoot({});
    // The horn was already resolved above, so this also shows that the earlier result is not
    // reused once the root has changed.
    EXPECT_THAT([&] { assets.clip({"sfx/horn"}); },
                testing::ThrowsMessage<AssetError>(
                    HasSubstr((content.root() / "sounds/sfx/horn.wav").string())));
    EXPECT_EQ(assets.sprite({"loading/city"}).format, ImageFormat::Svg);
}

TEST_F(CookedAssetsTest, MissingEverywhereNamesEveryPlaceLookedIn) {
    try {
        // A clip handle without an extension is tried as .wav and .ogg in both roots, which makes
        // the four paths below.
        assets.clip({"sfx/none"});
        FAIL() << "no error";
    } catch (const AssetError& e) {
        for (const fs::path& p :
             {content.root() / "sounds/sfx/none.wav", content.root() / "sounds/sfx/none.ogg",
              cooked / "sounds/sfx/none.wav", cooked / "sounds/sfx/none.ogg"})
            EXPECT_THAT(e.what(), HasSubstr(p.string()));
    }
}

TEST_F(CookedAssetsTest, HandlesLeavingTheFoldersAreRefusedEvenWhenACookedFileIsThere) {
    // This lands directly in the cooked root, one level above sounds/, just where "../secret"
    // would lead. The lookup must therefore fail by refusal, not because the file is absent.
    writeCooked("secret.wav", TempContent::wav(8000, 1, 16, 10));
    writeCooked("sprites/../secret.png", TempContent::png(2, 2));
    EXPECT_THAT([&] { assets.clip({"../secret"}); },
                testing::ThrowsMessage<AssetError>(HasSubstr("refused")));
    EXPECT_THAT([&] { assets.sprite({"../secret"}); },
                testing::ThrowsMessage<AssetError>(HasSubstr("refused")));
    // Joining an absolute path with fs::path's / drops the left side, so such a handle would
    // bypass both roots.
    EXPECT_THAT([&] { assets.clip({(cooked / "secret").string()}); },
                testing::ThrowsMessage<AssetError>(HasSubstr("refused")));
}

#ifdef RR_COOKED_DIR
// The build cooked the repository's content: every sprite source is in the
// atlas or beside it, and the game's sounds resolve by handle.
TEST(BuildCookedData, EverySpriteIsCookedAndTheGameSoundsResolve) {
    const fs::path cooked = RR_COOKED_DIR;
    std::ifstream in(cooked / "sprites/atlas.json");
    // Stops here because parsing the empty text of an unopened file would throw.
    ASSERT_TRUE(in) << "no atlas in " << cooked;
    std::stringstream text;
    text << in.rdbuf();
    const nlohmann::json index = nlohmann::json::parse(text.str());
    const fs::path sprites = fs::path(RR_TEST_CONTENT_DIR) / "sprites";
    int count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(sprites)) {
        if (entry.path().extension() != ".svg") continue;
        // For example, sprites/loading/city.svg becomes "loading/city", with forward slashes on
        // every platform.
        const std::string handle =
            fs::relative(entry.path(), sprites).replace_extension().generic_string();
        EXPECT_TRUE(index["sprites"].contains(handle) || index["images"].contains(handle))
            << handle;
        ++count;
    }
    // Without this, a folder holding no sources would pass the loop unchecked.
    EXPECT_GT(count, 100);
    for (const char* handle : {"loading/city", "loading/garage", "loading/junction"})
        EXPECT_TRUE(fs::is_regular_file(cooked / "sprites" / (std::string(handle) + ".png")))
            << handle;

    // No cooked root is passed, unlike in the fixture, so the constructor's default applies.
    Assets assets{RR_TEST_CONTENT_DIR};
    for (const char* handle :
         {"music/theme", "sfx/engine_start", "sfx/engine_idle", "sfx/horn", "sfx/gear_shift",
          "sfx/reverse_beeper", "sfx/indicator_tick", "sfx/rule_followed", "sfx/rule_broken",
          "sfx/level_complete", "sfx/level_failed", "ui/click", "ui/coin", "ui/countdown",
          "demo/beep"}) {
        SCOPED_TRACE(handle);
        EXPECT_GT(assets.clip({handle}).duration, 0.0);
    }
    EXPECT_NEAR(assets.clip({"music/theme"}).duration, 32.0, 1e-9);
}
#endif

}  // namespace
}  // namespace rr::test
