// The splash screen: resolution and first graphics step by device, the
// consent checks, the banner watch and the move to the menu.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/platform/Device.h"
#include "engine/platform/Store.h"
#include "engine/services/GameServices.h"
#include "game/ads/AdsCallerManager.h"
#include "game/startup/splashscreen.h"

namespace rr {
namespace {

namespace fs = std::filesystem;

// Starts the splash scene in a small world with its own device, store and services, and checks
// what it does to the screen, the graphics step, the consent fields, the banners and the menu
// load. The scene source knows just the splash and an almost empty menu. boot tears down the
// previous setup and builds a new one, normally running the splash's start before it returns;
// tests then inspect the result or step frames. The store file survives a new boot, so cases that
// need a first run delete the directory beforehand.
class MenuSource : public SceneSource {
public:
    // This and nameOf must agree on the same two scenes; an unknown name gives -1 and an unknown
    // index an empty name.
    int buildIndexOf(std::string_view n) const override {
        return n == "Splash" ? 0 : n == "MainMenu" ? 1 : -1;
    }
    std::string nameOf(int i) const override {
        return i == 0 ? "Splash" : i == 1 ? "MainMenu" : "";
    }
    void build(World& w, Scene& s) override {
        if (s.name == "Splash") w.createObject("Splash").addComponent<splashscreen>();
        if (s.name == "MainMenu") w.createObject("Menu");
    }
};

class SplashTest : public ::testing::Test {
protected:
    void SetUp() override {
        TypeRegistry::global().add<splashscreen>("splashscreen");
        // Process id and test name together keep tests running at the same time out of each
        // other's directory.
        dir_ = fs::path(::testing::TempDir()) /
               ("splash-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
    }
    void TearDown() override {
        stop();
        fs::remove_all(dir_);
    }
    // Tears down users before what they use: the services first, then the world, which was given
    // plain pointers to the device and the store. Calling it with nothing built is fine, as
    // resetting an empty pointer does nothing.
    void stop() {
        services_.reset();  // its threads post to the world's executor
        world_.reset();
        device_.reset();
        store_.reset();
    }
    // A device of `memoryMb` with a `w` x `h` screen; the splash starts at once.
    void boot(int memoryMb, int w, int h, ServicesConfig config = {}, bool startNow = true) {
        stop();
        store_ = Store::open(dir_ / "store.db");
        DeviceProfile p;
        p.memoryMb = memoryMb;
        p.screen = {w, h};
        device_ = std::make_unique<Device>(p);
        world_ = std::make_unique<World>();
        // Overrides the caller's delays, so the checks take about a millisecond of real time each.
        config.initDelayMs = 1;
        config.checkDelayMs = 1;
        services_ = std::make_unique<GameServices>(world_->executor(), config);
        world_->provide<Store>(store_.get());
        world_->provide<Device>(device_.get());
        world_->provide<GameServices>(services_.get());
        world_->setSceneSource(&source_);
        // loadSceneNow starts the splash inside boot. loadScene leaves it for the first frame, so
        // a test can change the world before the splash starts.
        if (startNow)
            world_->loadSceneNow("Splash");
        else
            world_->loadScene("Splash");
    }
    splashscreen& splash() { return *world_->findObjectOfType<splashscreen>(); }
    // Frames until the consent checks are done (they finish on other threads).
    void settle() {
        // Frames move only game time, while the checks need real time on their threads, hence the
        // short sleep. The limit of 2000 rounds turns a check that never ends into a failure
        // instead of a hang.
        for (int i = 0; i < 2000 && world_->scheduler().runningCount() > 0; ++i) {
            world_->frame();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ASSERT_EQ(world_->scheduler().runningCount(), 0u) << "consent checks never finished";
    }

    fs::path dir_;
    // Members are destroyed in reverse order, which would take the world before the services, so
    // teardown goes through stop(). The source stands before the world and therefore outlives it.
    MenuSource source_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<Device> device_;
    std::unique_ptr<GameServices> services_;
    std::unique_ptr<World> world_;
};

TEST_F(SplashTest, ResolutionIsLoweredForKnownScreensAfterTheMemoryScaling) {
    struct Case {
        int memory, w, h;
        std::optional<ScreenSize> lowered;
    };
    const Case cases[] = {
        {6000, 1280, 720, ScreenSize{1024, 576}},
        {6000, 1920, 1080, ScreenSize{1600, 900}},
        {6000, 2560, 1440, ScreenSize{1920, 1080}},
        {3000, 1600, 900, ScreenSize{1024, 576}},  // scales to 1280 x 720
        {3000, 1280, 720, std::nullopt},           // scales to 1024 x 576: no match
        {4000, 1600, 900, ScreenSize{1024, 576}},  // exactly 4000 scales
        {4001, 1600, 900, std::nullopt},           // 4001 does not
        {4001, 1920, 1080, ScreenSize{1600, 900}},
        {6000, 2400, 1080, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.memory) + " MB, " + std::to_string(c.w) + "x" +
                     std::to_string(c.h));
        // Without this the second case would find the graphics step stored by the first and would
        // no longer be a first run.
        fs::remove_all(dir_);
        boot(c.memory, c.w, c.h);
        const Screen& s = device_->screen();
        if (c.lowered) {
            EXPECT_EQ(s.resolution(), *c.lowered);
            EXPECT_TRUE(s.fullScreen());
        } else {
            // Counting the requests tells a screen left alone from one set again to the same size.
            EXPECT_EQ(s.resolutionRequests(), 0);
            EXPECT_EQ(s.resolution(), (ScreenSize{c.w, c.h}));
        }
        // The splash's own fields keep the size after memory scaling, not the lowered one: with
        // 6000 MB and 1280 x 720 they stay at that while the screen goes to 1024 x 576.
        const double scale = c.memory <= 4000 ? 0.8 : 1.0;
        EXPECT_DOUBLE_EQ(splash().screenwidth, c.w * scale);
        EXPECT_DOUBLE_EQ(splash().screenHeight, c.h * scale);
    }
}

TEST_F(SplashTest, FirstRunPicksTheGraphicsStepByMemory) {
    struct Case {
        int memory;
        std::optional<int> level;  // none: the default level stays
        int step;
    };
    // The pairs 2056/2057, 3072/3073 and 6144/6145 sit on either side of each limit. The stored
    // step and the device's quality level are separate scales: 3073 MB gives step 3 but level 2.
    const Case cases[] = {{2056, std::nullopt, 1},
                          {2057, 1, 2},
                          {3072, 1, 2},
                          {3073, 2, 3},
                          {4000, 2, 3},
                          {6144, 2, 3},
                          {6145, 4, 4},
                          {16000, 4, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.memory) + " MB");
        fs::remove_all(dir_);
        boot(c.memory, 1920, 1080);
        EXPECT_EQ(store_->getInt("GraphicQuality"), c.step);
        EXPECT_EQ(device_->quality().qualityLevel(),
                  c.level.value_or(QualitySettings::kDefaultLevel));
    }
}

TEST_F(SplashTest, AChosenStepStandsOnLaterStarts) {
    fs::remove_all(dir_);
    {
        // The inner scope closes this store before boot opens the same file.
        auto s = Store::open(dir_ / "store.db");
        s->setInt("GraphicQuality", 5);
    }
    // On a first run 6145 MB would give step 4 and level 4. Here the stored 5 stands and the
    // quality level is not touched.
    boot(6145, 1280, 720);
    EXPECT_EQ(store_->getInt("GraphicQuality"), 5);
    EXPECT_EQ(device_->quality().qualityLevel(), QualitySettings::kDefaultLevel);
    EXPECT_EQ(device_->screen().resolution(), (ScreenSize{1024, 576}));  // resolution still runs
}

TEST_F(SplashTest, MainMenuLoadsNineSecondsAfterTheStartWithTheBusyIndicator) {
    boot(6000, 1280, 720, {}, /*startNow=*/false);
    world_->setTimeScale(0.3f);  // the splash sets it back to 1 as it starts
    world_->frame();             // the scene loads and starts in the first frame
    ASSERT_TRUE(world_->isSceneLoaded("Splash"));
    EXPECT_FLOAT_EQ(world_->timeScale(), 1.0f);
    // With the starting frame already run, this stops one frame short of 540, which is 9 s at 60
    // frames a second.
    world_->frames(539);
    EXPECT_FALSE(world_->hasPendingLoads());
    EXPECT_FALSE(device_->busyIndicator().active());
    world_->frame();  // 540 frames, 9 s, after the start the load is asked for
    EXPECT_TRUE(device_->busyIndicator().active());
    EXPECT_TRUE(world_->hasPendingLoads());
    EXPECT_FALSE(world_->isSceneLoaded("MainMenu"));
    // The load asked for in one frame is carried out in the next, and the menu then replaces the
    // splash.
    world_->frame();
    EXPECT_TRUE(world_->isSceneLoaded("MainMenu"));
    EXPECT_FALSE(world_->isSceneLoaded("Splash"));
}

TEST_F(SplashTest, ConsentChecksSetTheIdentifierOnlyForANonEmptyList) {
    struct Case {
        const char* region;
        ServicesConfig::Failure failure;
        std::string identifier;
        bool optIn;
        bool errorLogged;
    };
    const Case cases[] = {
        {"CN", ServicesConfig::Failure::None, "pipl", true, false},
        {"EU", ServicesConfig::Failure::None, "gdpr", false, false},
        {"other", ServicesConfig::Failure::None, "untouched", true, false},       // empty list
        {"CN", ServicesConfig::Failure::ConsentCheck, "untouched", true, false},  // swallowed
        {"CN", ServicesConfig::Failure::Other, "untouched", true, true},  // surfaces in the log
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.region) + " failure " + std::to_string(int(c.failure)));
        // The log is shared by the whole process, so an error from an earlier case would otherwise
        // be found again.
        Log::get().clear();
        ServicesConfig cfg;
        cfg.region = c.region;
        cfg.consentCheckFailure = c.failure;
        boot(6000, 1920, 1080, cfg);
        // Set after boot and before settle, so these are the values in place when the results
        // arrive. A value still "untouched" afterwards shows that the check wrote nothing.
        splash().consentIdentifier = "untouched";
        splash().isOptInConsentRequired = true;
        settle();
        EXPECT_EQ(splash().consentIdentifier, c.identifier);
        EXPECT_EQ(splash().isOptInConsentRequired, c.optIn);
        EXPECT_EQ(Log::get().contains("analytics service unreachable"), c.errorLogged);
    }
}

// An ad manager that records which banners are showing and fails on the second request to hide the
// bottom one. The throw comes before the flag changes, and only bottom hides are counted.
class ThrowingAds : public AdsCallerManager {
public:
    int hides = 0;
    bool topBannerVisible = false;
    bool bottomBannerVisible = false;
    void HideTopBanner() override { topBannerVisible = false; }
    void HideBottomBanner() override {
        ++hides;
        if (hides == 2) throw std::runtime_error("banner gone");
        bottomBannerVisible = false;
    }
};

TEST_F(SplashTest, BannerWatchHidesBothBannersEveryFifthFrameAndLogsFailures) {
    boot(6000, 1920, 1080);
    // Run with no ad manager in the world, to show that the watch copes with its absence quietly.
    world_->frames(4);  // no ad manager: nothing to hide, nothing logged
    EXPECT_FALSE(Log::get().contains("Exception:"));

    auto& ads = world_->createObject("Ads").addComponent<ThrowingAds>();
    ads.topBannerVisible = true;
    ads.bottomBannerVisible = true;
    // Five frames in a row hold exactly one fifth frame wherever the count stands, so one hide is
    // expected.
    const int64_t start = world_->time().frameCount;
    while (world_->time().frameCount < start + 5) world_->frame();  // one fifth frame
    EXPECT_EQ(ads.hides, 1);
    EXPECT_FALSE(ads.topBannerVisible);
    EXPECT_FALSE(ads.bottomBannerVisible);
    ads.topBannerVisible = true;
    world_->frames(5);  // the second hide throws before the top banner is hidden
    EXPECT_EQ(ads.hides, 2);
    EXPECT_TRUE(Log::get().contains("Exception:banner gone"));
    // The top banner still showing proves the order: the bottom one is hidden first, and its
    // failure ends that round.
    EXPECT_TRUE(ads.topBannerVisible);
    world_->frames(5);  // and the watch carries on
    EXPECT_EQ(ads.hides, 3);
    EXPECT_FALSE(ads.topBannerVisible);
}

}  // namespace
}  // namespace rr
