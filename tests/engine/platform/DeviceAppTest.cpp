// The device as the game sets it up: flags and profile files reaching the
// world's Device service, and the device script steps.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/Game.h"
#include "app/Window.h"
#include "app/Options.h"
#include "app/ScriptRunner.h"
#include "app/steps/DeviceSteps.h"

namespace rr {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Gives a test its own temporary directory with a phone.json in it, and builds headless games
// whose store lies in that directory too. Tests therefore share no saved game and no profile file,
// and a test can look for store.db to learn whether a game got as far as opening it.
class DeviceGame : public ::testing::Test {
protected:
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // A parameterised test has a '/' in its name, which would turn one directory into a nested
        // path. A name such as Loads/0 becomes Loads_0.
        for (char& c : name)
            if (c == '/') c = '_';
        dir_ = fs::path(::testing::TempDir()) / ("rr_device_app_" + name);
        // A run that was killed skips TearDown. Its old store.db would then be found here and
        // break the check that no store was made.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // The stream is a temporary, so the file is written out and closed at the semicolon,
        // before a game reads it. Its values differ from the default 1920x1080 and 4000 MB, so an
        // ignored profile shows up.
        std::ofstream(dir_ / "phone.json")
            << R"({"name": "phone", "screen": {"width": 1280, "height": 720}, "memoryMb": 6000})";
        // The step table is global and this runs before each test of the fixture, so registering
        // the same steps again in one process has to be accepted.
        registerDeviceSteps(ScriptSteps::global());
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A game on the small test content with these command-line flags.
    std::unique_ptr<Game> gameWith(std::vector<std::string> args) {
        // The arguments come by value, so the caller's table keeps the short name. An argument is
        // replaced when it is exactly "phone.json"; a full path passes through unchanged.
        for (auto& a : args)
            if (a == "phone.json") a = (dir_ / "phone.json").string();
        GameOptions o = parseOptions(args);
        // Set after parsing, so these values win over whatever the flags asked for.
        o.headless = true;
        o.content = RR_YARD_CONTENT_DIR;
        o.store = dir_ / "store.db";
        return std::make_unique<Game>(o, RR_ROADRULES_EXE);
    }

    // Made in SetUp and deleted with its contents in TearDown. A game held in a test body's local
    // variable is gone by then, so it no longer uses the store.
    fs::path dir_;
};

// Pins the precedence: the default device, then the profile file over it, then single flags over
// both. The order on the command line does not matter: with --screen before --device, the flag's
// 2560x1440 still wins while the file's 6000 MB stays.
TEST_F(DeviceGame, FlagsAndProfileFilesReachTheDeviceService) {
    struct Case {
        std::vector<std::string> args;
        int memoryMb;
        ScreenSize screen;
        NetworkReachability network;
    };
    using N = NetworkReachability;
    const Case cases[] = {
        {{}, 4000, {1920, 1080}, N::Wifi},
        {{"--device", "phone.json"}, 6000, {1280, 720}, N::Wifi},
        {{"--device", "phone.json", "--memory-mb", "3000", "--offline"},
         3000,
         {1280, 720},
         N::None},
        {{"--screen", "2560x1440", "--device", "phone.json"}, 6000, {2560, 1440}, N::Wifi},
        {{"--memory-mb", "3000", "--offline"}, 3000, {1920, 1080}, N::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // The games use the same store.db one after the other. Each is destroyed at the end of its
        // turn, before the next one is built.
        auto game = gameWith(c.args);
        Device* device = game->world().service<Device>();
        // Compares addresses, not values: the world must hand out the game's own Device, or a
        // change made through one would be missed through the other. ASSERT stops here because the
        // lines below dereference the pointer.
        ASSERT_EQ(device, &game->device());
        EXPECT_EQ(device->systemMemoryMb(), c.memoryMb);
        EXPECT_EQ(device->screen().displayResolution(), c.screen);
        // Before anything sets another drawing size, the game draws at the display's full size.
        EXPECT_EQ(device->screen().resolution(), c.screen);
        EXPECT_EQ(device->network().reachability(), c.network);
        EXPECT_EQ(device->urlOpener().launch(), UrlLaunch::Record) << "headless never launches";
    }
}

// The flag replaces the screen, while memory and network come from the profile in code. Had
// phone.json been read, memory would be 6000 and the name "phone". Comparing the JSON checks the
// fields together, the name included.
TEST_F(DeviceGame, AProfileGivenInCodeTakesTheFlagsToo) {
    GameOptions o = parseOptions({"--screen", "1600x900"});
    o.deviceProfile = DeviceProfile{.memoryMb = 3000, .network = NetworkReachability::None};
    o.device = dir_ / "phone.json";  // not read when a profile is given in code
    EXPECT_EQ(Game::deviceProfileFor(o).toJson(),
              (DeviceProfile{
                   .screen = {1600, 900}, .memoryMb = 3000, .network = NetworkReachability::None})
                  .toJson());
}

// The profile has to be checked before the store is opened, so a mistyped file leaves no store
// behind. The last check looks at the path gameWith sets as the store.
TEST_F(DeviceGame, ABadProfileStopsTheGameBeforeTheStoreIsTouched) {
    std::ofstream(dir_ / "bad.json") << R"({"memoryMb": -5})";
    try {
        gameWith({"--device", (dir_ / "bad.json").string()});
        FAIL() << "the game started";
    } catch (const DeviceProfileError& e) {
        // The whole text is compared: the file, then the field, then the accepted range and the
        // value found.
        EXPECT_EQ(std::string(e.what()),
                  "device profile " + (dir_ / "bad.json").string() +
                      ": memoryMb: expected a whole number from 256 to 65536, got -5");
    }
    EXPECT_FALSE(fs::exists(dir_ / "store.db"));
}

// Parsing alone must refuse these, so no fixture, game or file is needed; drive.json does not have
// to exist.
TEST(DeviceOptions, BadFlagsSayWhatIsWrong) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // A following flag is not taken as a value, so "--device --offline" reports a missing file.
    // "-5" is taken as one and fails the range check instead. Levels 0 and 25 lie just outside 1
    // to 24.
    const Case cases[] = {
        {{"--memory-mb", "-5"}, "--memory-mb takes a whole number from 256 to 65536, not '-5'"},
        {{"--memory-mb", "100"}, "--memory-mb takes a whole number from 256 to 65536, not '100'"},
        {{"--memory-mb"}, "--memory-mb needs a memory size in MB"},
        {{"--screen", "1280"},
         "--screen: expected WIDTHxHEIGHT in pixels, such as 1280x720, not '1280'"},
        {{"--screen", "1280x10"},
         "--screen: the height must be a whole number from 64 to 16384, not '10'"},
        {{"--device", "--offline"}, "--device needs a device profile file"},
        {{"--demo", "--script", "drive.json"}, "--demo and --script cannot be used together"},
        {{"--demo", "--scene", "Demo"}, "--demo starts in GameScene; leave out --scene"},
        {{"--render"}, "--render is for scripts (--script FILE)"},
        // An empty path would mean the player's own saved game.
        {{"--store", ""}, "--store needs a file path, not an empty text"},
        {{"--script", ""}, "--script needs a script file, not an empty text"},
        {{"--read-only-store"},
         "--read-only-store is for scripts (--script FILE): the game saves as it goes"},
        {{"--demo", "--level", "0"}, "--level takes a whole number from 1 to 24, not '0'"},
        {{"--demo", "--level", "25"}, "--level takes a whole number from 1 to 24, not '25'"},
        {{"--demo", "--graphics", "6"}, "--graphics takes a whole number from 1 to 5, not '6'"},
        {{"--level", "3"}, "--level is for the demo (--demo)"},
        {{"--graphics", "5"}, "--graphics is for the demo (--demo)"},
        {{"--frame-log"}, "--frame-log needs a file to write the frame times to"},
    };
    for (const Case& c : cases) {
        try {
            parseOptions(c.args);
            // Not FAIL, which would leave the test and skip the remaining cases.
            ADD_FAILURE() << "accepted " << ::testing::PrintToString(c.args);
        } catch (const UsageError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// --frame-log's summary: nearest-rank percentiles of the frame times.
TEST(FrameLog, SummaryGivesTheMedianThe95thPercentileAndTheLongestFrame) {
    std::vector<double> ms;
    for (int i = 100; i >= 1; --i) ms.push_back(i);  // 1 .. 100 ms, in any order
    // The nearest rank is the share times the count, rounded up: 0.50 x 100 is rank 50 and 0.95 x
    // 100 is rank 95. The input runs downwards, so the values must be put in order first.
    FrameTimes t = summarizeFrameTimes(ms);
    EXPECT_EQ(t.frames, 100u);
    EXPECT_EQ(t.medianMs, 50.0);
    EXPECT_EQ(t.p95Ms, 95.0);
    EXPECT_EQ(t.longestMs, 100.0);
    // Sorted, these are 16, 17, 40. The median's rank is 1.5 rounded up to 2, the 95th
    // percentile's is 2.85 rounded up to 3.
    t = summarizeFrameTimes({16.0, 40.0, 17.0});
    EXPECT_EQ(t.medianMs, 17.0);
    EXPECT_EQ(t.p95Ms, 40.0);  // one slow frame in three is above the 95th percentile's rank
    // With no frames there is no rank to read, so the summary has to answer with zeros.
    t = summarizeFrameTimes({});
    EXPECT_EQ(t.frames, 0u);
    EXPECT_EQ(t.longestMs, 0.0);
}

TEST_F(DeviceGame, StepsChangeTheDeviceAndShowItInTheReport) {
    auto game = gameWith({"--device", "phone.json"});
    Device& device = game->device();
    std::vector<NetworkReachability> heardNetwork;
    std::vector<ScreenSize> heardSize;
    // The handles are kept in variables because dropping one removes its listener. They are
    // declared after the vectors they fill and after the game, so they go first.
    Subscription n = device.network().onChange(
        [&](NetworkReachability now, NetworkReachability) { heardNetwork.push_back(now); });
    Subscription s =
        device.screen().onResize([&](const Screen& sc) { heardSize.push_back(sc.resolution()); });
    // Done from code before the script runs: the first expectDevice step relies on this one start,
    // and the report on one opened and one refused address.
    device.busyIndicator().start();
    device.urlOpener().open("https://example.com/rate");
    device.urlOpener().open("javascript:x");

    // A mismatch in an expectDevice step throws, so the steps check the state between the changes.
    // setDeviceScreen moves both the display and the drawing size to 1600x900.
    const json report = runScript(*game, json::parse(R"({"steps": [
        {"do": "expectDevice", "network": "wifi", "busy": true, "busyStarts": 1, "resolution": [1280, 720]},
        {"do": "setNetwork", "reachability": "none"},
        {"do": "expectDevice", "network": "none"},
        {"do": "setNetwork", "reachability": "carrier"},
        {"do": "setDeviceScreen", "width": 1600, "height": 900},
        {"do": "expectDevice", "display": [1600, 900], "resolution": [1600, 900],
         "opened": ["https://example.com/rate"]},
        {"do": "inspectDevice", "name": "end"}
    ]})"),
                                  "inline");
    EXPECT_TRUE(report["completed"]) << report["error"];
    EXPECT_THAT(heardNetwork, ElementsAre(NetworkReachability::None, NetworkReachability::Carrier));
    EXPECT_THAT(heardSize, ElementsAre(ScreenSize{1600, 900}));

    // inspectDevice files what it saw under the step's "name". It is the last step, so it shows
    // the state after both network changes.
    const json& end = report["inspected"]["end"];
    EXPECT_EQ(end["profile"], "phone");
    EXPECT_EQ(end["memoryMb"], 6000);
    EXPECT_EQ(end["network"], "carrier");
    EXPECT_EQ(end["busy"], true);
    EXPECT_EQ(end["opened"], json::array({"https://example.com/rate"}));
    EXPECT_EQ(end["refused"][0]["url"], "javascript:x");
    EXPECT_THAT(end["refused"][0]["reason"].get<std::string>(), HasSubstr("only http and https"));
}

// Every script has one step, hence "step 0" in the messages. The cases share one game, so a
// refused step must leave the device as it was: the third case still expects to find wifi after
// "4g" was turned down.
TEST_F(DeviceGame, BadDeviceStepsFailWithTheReason) {
    struct Case {
        const char* step;
        const char* message;
    };
    // expectDevice gathers its mismatches into one message, network before busy even though the
    // step gives busy first. Without anything to compare it is an error, since it would otherwise
    // pass having checked nothing.
    const Case cases[] = {
        {R"({"do": "setNetwork", "reachability": "4g"})",
         R"(step 0 (setNetwork): "reachability" must be "none", "carrier" or "wifi", not "4g")"},
        {R"({"do": "setNetwork"})", "step 0 (setNetwork): "},
        {R"({"do": "expectDevice", "busy": true, "network": "none"})",
         "step 0 (expectDevice): expected network \"none\"; it is \"wifi\"; expected busy true; it "
         "is false"},
        {R"({"do": "expectDevice", "network": "lte"})",
         R"("network" must be "none", "carrier" or "wifi")"},
        {R"({"do": "expectDevice"})", "step 0 (expectDevice): name at least one of network, busy"},
        {R"({"do": "setDeviceScreen", "width": 10, "height": 900})",
         "step 0 (setDeviceScreen): a screen of 10 x 900 pixels: each side must be from 64 to "
         "16384"},
    };
    auto game = gameWith({});
    for (const Case& c : cases) {
        try {
            // json::array keeps the single step a list, giving {"steps": [step]}.
            runScript(*game, json{{"steps", json::array({json::parse(c.step)})}}, "inline");
            ADD_FAILURE() << "ran: " << c.step;
        } catch (const ScriptError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
    }
}

}  // namespace
}  // namespace rr
