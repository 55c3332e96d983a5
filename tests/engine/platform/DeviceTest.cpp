// Device profiles and the device services: profile files and their errors,
// the screen, quality levels, network, busy indicator and web addresses.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/Log.h"
#include "engine/platform/Device.h"

namespace rr {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Returns the message a bad profile is refused with. "t.json" is just the label that messages
// carry; no file is read. An accepted text is recorded as a failure and gives an empty string, so
// the caller's search for a message fails as well. FAIL cannot be used here because it returns
// without a value.
std::string errorOf(const std::string& text) {
    try {
        DeviceProfile::parse(text, "t.json");
    } catch (const DeviceProfileError& e) {
        return e.what();
    }
    ADD_FAILURE() << "accepted: " << text;
    return "";
}

// ---- profiles ----

TEST(DeviceProfile, FileValuesReachTheServices) {
    // The numbers and choices checked below differ from the default device where a default is
    // known from the next test, so a key that was read but not passed on to its service would be
    // noticed.
    const DeviceProfile p = DeviceProfile::parse(R"({
        "comment": "every key",
        "name": "phone",
        "screen": {"width": 1280, "height": 720, "dpi": 294},
        "memoryMb": 6000,
        "network": "carrier",
        "consent": {"region": "EEA", "status": "required"},
        "ads": {"fill": 0.25, "latencyMs": 900},
        "qualityLevel": 3,
        "links": {"privacyPolicy": "https://p.example.com/", "storePage": "https://s.example.com/"}
    })",
                                                 "phone.json");
    // The values are read back through the services where one exists, and through profile() for
    // the consent and ad settings.
    const Device d(p);
    EXPECT_EQ(d.profile().name, "phone");
    EXPECT_EQ(d.screen().displayResolution(), (ScreenSize{1280, 720}));
    EXPECT_EQ(d.screen().resolution(), (ScreenSize{1280, 720}));
    EXPECT_FLOAT_EQ(d.screen().dpi(), 294.0f);
    EXPECT_EQ(d.systemMemoryMb(), 6000);
    EXPECT_EQ(d.network().reachability(), NetworkReachability::Carrier);
    EXPECT_EQ(d.quality().qualityLevel(), 3);
    EXPECT_EQ(d.profile().consentRegion, "EEA");
    EXPECT_EQ(d.profile().consentStatus, ConsentStatus::Required);
    EXPECT_DOUBLE_EQ(d.profile().adFillRate, 0.25);
    EXPECT_EQ(d.profile().adLatencyMs, 900);
    EXPECT_EQ(d.buildSettings().privacyPolicyUrl, "https://p.example.com/");
    EXPECT_EQ(d.buildSettings().storePageUrl, "https://s.example.com/");

    // The file format round-trips, so reports can show the profile a run used.
    const DeviceProfile back = DeviceProfile::fromJson(p.toJson(), "again");
    EXPECT_EQ(back.toJson(), p.toJson());
}

// A key left out means the default and is not an error. "fill" takes a boolean as well as a share,
// and false is read as 0.0. Links that are not given fall back to the compiled-in addresses.
TEST(DeviceProfile, MissingKeysKeepTheDefaultDevice) {
    const Device d(DeviceProfile::parse(R"({"ads": {"fill": false}})", "t.json"));
    EXPECT_EQ(d.screen().resolution(), (ScreenSize{1920, 1080}));
    EXPECT_EQ(d.systemMemoryMb(), 4000);
    EXPECT_EQ(d.network().reachability(), NetworkReachability::Wifi);
    EXPECT_EQ(d.quality().qualityLevel(), QualitySettings::kDefaultLevel);
    EXPECT_DOUBLE_EQ(d.profile().adFillRate, 0.0);
    EXPECT_EQ(d.buildSettings().privacyPolicyUrl, BuildSettings::compiledIn().privacyPolicyUrl);
}

// A message gives the path to the field, such as screen.width, so a user can find it in the file.
// Unknown keys are refused too, because a misspelt one would otherwise quietly leave the default
// in force.
TEST(DeviceProfile, BadProfilesNameTheField) {
    struct Case {
        std::string text;
        const char* message;
    };
    // 18446744073709551615 is the largest unsigned 64-bit number and would turn into -1 if it were
    // narrowed before the range check. Column 19 is the '}' after the stray comma, and column 14
    // is where 1e999 starts. The 100000 brackets must stop at the 101st, before deep recursion can
    // exhaust the stack. Control characters in a name are shown escaped, since a raw line break
    // would let the name start what looks like a new log line.
    const Case cases[] = {
        {R"({"memoryMb": -5})",
         "device profile t.json: memoryMb: expected a whole number from 256 to 65536, got -5"},
        {R"({"memoryMb": 2.5})", "memoryMb: expected a whole number from 256 to 65536, got 2.5"},
        {R"({"memoryMb": "4000"})", "memoryMb: expected a whole number"},
        {R"({"memoryMb": 18446744073709551615})", "memoryMb: expected a whole number"},
        {R"({"memory": 4000})", "t.json: unknown key 'memory' (a profile takes comment, name, "},
        {R"({"screen": {"width": 1280}})", "screen: needs both width and height"},
        {R"({"screen": {"width": 0, "height": 720}})",
         "screen.width: expected a whole number from 64 to 16384, got 0"},
        {R"({"screen": {"width": 1280, "height": 720, "size": 6}})",
         "screen: unknown key 'size' (screen takes width, height, dpi)"},
        {R"({"screen": {"width": 1280, "height": 720, "dpi": "high"}})",
         "screen.dpi: expected a number"},
        {R"({"screen": "1280x720"})", "screen: expected an object, got \"1280x720\""},
        {R"({"network": "4g"})", R"(network: expected one of "none", "carrier", "wifi", got "4g")"},
        {R"({"network": null})", "network: expected one of"},
        {R"({"consent": {"status": "yes"}})", "consent.status: expected one of \"unknown\""},
        {R"({"consent": {"region": "E E A"}})", "consent.region: expected 1 to 16 letters"},
        {R"({"consent": {"region": ""}})", "consent.region: expected 1 to 16 letters"},
        {R"({"ads": {"fill": 1.5}})",
         "ads.fill: expected true, false or a share from 0 to 1, got 1.5"},
        {R"({"ads": {"latencyMs": 70000}})",
         "ads.latencyMs: expected a whole number from 0 to 60000"},
        {R"({"qualityLevel": 5})", "qualityLevel: expected a whole number from 0 to 4, got 5"},
        {R"({"links": {"storePage": "javascript:alert"}})",
         "links.storePage: only http and https addresses are opened"},
        {R"({"links": {"privacy": "https://example.com/"}})", "links: unknown key 'privacy'"},
        {R"({"name": ""})", "name: expected a name of 1 to 64 characters"},
        {R"([4000])", "t.json: the profile: expected an object"},
        {R"({"memoryMb": 4000,})", "device profile t.json: not valid JSON: line 1, column 19"},
        {R"({"memoryMb": 1e999})", "not valid JSON: line 1, column 14: number out of range"},
        {std::string(100000, '['), "not valid JSON: line 1, column 101: nested deeper"},
        {R"({"name": "phone\n[info] store opened"})",
         "name: control characters are not allowed, got \"phone\\n[info]"},
        {R"({"name": "phone\u001b[2J"})", "name: control characters are not allowed"},
    };
    // Just the start of the text is printed, because one case is 100000 characters long.
    for (const Case& c : cases)
        EXPECT_THAT(errorOf(c.text), HasSubstr(c.message)) << c.text.substr(0, 80);
}

// A profile built in code does not pass through parse, so the Device constructor has to apply the
// same limits. There is no file to name, so the message gives the profile's name, here 'default'.
TEST(DeviceProfile, ProfilesBuiltInCodeAreCheckedToo) {
    try {
        Device d(DeviceProfile{.memoryMb = 100});
        FAIL() << "a 100 MB device was accepted";
    } catch (const DeviceProfileError& e) {
        EXPECT_THAT(e.what(),
                    HasSubstr("device profile 'default': memoryMb: expected a whole number"));
    }
    // A height of 0 is below the least side of 64, and level 9 is above the highest, 4.
    EXPECT_THROW(Device(DeviceProfile{.screen = {1280, 0}}), DeviceProfileError);
    EXPECT_THROW(Device(DeviceProfile{.qualityLevel = 9}), DeviceProfileError);
}

// Separates two failures: a file that was read but holds a bad value gets a message naming the
// field, while a path that cannot be read as a file gets "cannot read it". Both name the full
// path.
TEST(DeviceProfile, FilesAreReadOrNamedWhenTheyCannotBe) {
    const fs::path dir = fs::path(::testing::TempDir()) / "rr_device_profiles";
    fs::create_directories(dir);
    std::ofstream(dir / "small.json") << R"({"memoryMb": 3000, "network": "none"})";
    const DeviceProfile p = DeviceProfile::load(dir / "small.json");
    EXPECT_EQ(p.memoryMb, 3000);
    EXPECT_EQ(p.network, NetworkReachability::None);

    // The std::string return type matters: left to deduction it would be a const char*, pointing
    // into an exception that is gone once the lambda returns.
    auto loadError = [](const fs::path& file) -> std::string {
        try {
            DeviceProfile::load(file);
        } catch (const DeviceProfileError& e) {
            return e.what();
        }
        ADD_FAILURE() << file << " was read";
        return "";
    };
    std::ofstream(dir / "bad.json") << R"({"memoryMb": -5})";
    EXPECT_THAT(loadError(dir / "bad.json"),
                HasSubstr("device profile " + (dir / "bad.json").string() + ": memoryMb:"));
    // Not files at all: a FIFO or a device would block or never end.
    ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
    // Opening a FIFO for reading waits for a writer, and /dev/zero has no end. load must therefore
    // look at what kind of file it has before it reads; otherwise this loop would hang instead of
    // failing.
    for (const fs::path& unreadable :
         {dir / "missing.json", dir, dir / "fifo.json", fs::path("/dev/zero")})
        EXPECT_THAT(loadError(unreadable),
                    HasSubstr("device profile " + unreadable.string() + ": cannot read it"));
    // Takes the FIFO away as well: mkfifo fails when the path exists, so one left behind would
    // stop the next run at its ASSERT.
    fs::remove_all(dir);
}

// Ties the example files to the parser: a new rule that one of them breaks fails here.
TEST(DeviceProfile, TheShippedExampleProfilesLoad) {
    const fs::path dir = fs::path(RR_TEST_CONTENT_DIR) / "devices";
    const DeviceProfile phone = DeviceProfile::load(dir / "phone-6000.json");
    EXPECT_EQ(phone.screen, (ScreenSize{1280, 720}));
    EXPECT_EQ(phone.memoryMb, 6000);
    const DeviceProfile offline = DeviceProfile::load(dir / "phone-3000-offline.json");
    EXPECT_EQ(offline.memoryMb, 3000);
    EXPECT_EQ(offline.network, NetworkReachability::None);
    int count = 0;
    // Every entry of the directory is loaded, so whatever is added there must be a valid profile.
    // The count keeps an empty directory from passing without a single load.
    for (const auto& entry : fs::directory_iterator(dir)) {
        EXPECT_NO_THROW(DeviceProfile::load(entry.path())) << entry.path();
        ++count;
    }
    EXPECT_GE(count, 3);
}

// applyOverrides returns a new profile and leaves its input alone. An override that is not set
// keeps the file's value, so an empty set changes nothing, and fields without an override, such as
// the name, carry over.
TEST(DeviceProfile, FlagsOverrideTheFile) {
    const DeviceProfile file{.screen = {1280, 720}, .memoryMb = 6000};
    const DeviceProfile same = applyOverrides(file, {});
    EXPECT_EQ(same.toJson(), file.toJson());

    const DeviceProfile p =
        applyOverrides(file, {.memoryMb = 3000, .screen = ScreenSize{1600, 900}, .offline = true});
    EXPECT_EQ(p.memoryMb, 3000);
    EXPECT_EQ(p.screen, (ScreenSize{1600, 900}));
    EXPECT_EQ(p.network, NetworkReachability::None);
    EXPECT_EQ(p.name, file.name);
}

// The text must be two whole numbers with a lower-case x between them and nothing before or after.
// 12 is below the least side of 64 and 99999 above the greatest, 16384, so the range is checked
// here as well as the form.
TEST(DeviceProfile, ScreenSizeText) {
    EXPECT_EQ(parseScreenSize("1280x720"), (ScreenSize{1280, 720}));
    for (const char* bad : {"1280", "1280x", "x720", "12x720", "1280x720x1", "1280X720",
                            " 1280x720", "1280x99999", "-1280x720"})
        EXPECT_THROW(parseScreenSize(bad), std::invalid_argument) << bad;
}

// ---- listeners ----

TEST(Listeners, RemovalDuringANotificationAndThrowingListenersAreSafe) {
    Listeners<int> list;
    std::vector<std::string> heard;
    // Declared ahead of the first listener, whose lambda captures it by reference. It is an empty
    // handle until the second listener is added.
    Subscription second;
    Subscription first = list.add([&](int v) {
        heard.push_back("first " + std::to_string(v));
        second.cancel();  // the next one must not run on a dead entry
    });
    second = list.add([&](int v) { heard.push_back("second " + std::to_string(v)); });
    // Placed between two others to show that its exception is caught and logged and that the
    // listener after it still runs.
    Subscription thrower = list.add([](int) { throw std::runtime_error("boom"); });
    Subscription last = list.add([&](int v) { heard.push_back("last " + std::to_string(v)); });
    // The log is shared by the whole process, so lines from earlier tests are cleared before this
    // one looks for its own.
    Log::get().clear();
    list.notify("test", 1);
    EXPECT_THAT(heard, ElementsAre("first 1", "last 1"));
    // The name passed to notify opens the log line, which tells a reader whose listener failed.
    EXPECT_TRUE(Log::get().contains("test listener failed: boom"));

    heard.clear();
    // Assigning an empty handle destroys the old one and so ends its subscription. With the second
    // cancelled in the first round, "last" is the one recording listener that remains.
    first = Subscription();  // dropping the handle removes the listener
    list.notify("test", 2);
    EXPECT_THAT(heard, ElementsAre("last 2"));
}

// The handle must cope with its list being destroyed first, so it cannot rely on a plain pointer
// to the list. Callers may then keep handles without minding which side goes first.
TEST(Listeners, ASubscriptionMayOutliveWhatItListensTo) {
    Subscription s;
    {
        // The inner block ends the device's life while s still holds its subscription.
        Device d;
        s = d.network().onChange([](NetworkReachability, NetworkReachability) {});
    }
    s.cancel();  // no use of the gone device (AddressSanitizer watches)
    EXPECT_FALSE(s.active());
}

// ---- screen ----

TEST(Screen, SettingTheResolutionTellsListenersOnlyOfChanges) {
    // The screen keeps two sizes: that of the display and the one being drawn at. They start out
    // equal, and setResolution changes just the second.
    Device d(DeviceProfile{.screen = {1280, 720}});
    Screen& screen = d.screen();
    std::vector<ScreenSize> sizes;
    Subscription s = screen.onResize([&](const Screen& sc) { sizes.push_back(sc.resolution()); });

    screen.setResolution(1024, 576, true);
    screen.setResolution(1024, 576, true);  // the same size: nobody is told
    EXPECT_THAT(sizes, ElementsAre(ScreenSize{1024, 576}));
    EXPECT_EQ(screen.width(), 1024);
    EXPECT_TRUE(screen.fullScreen());
    // Requests are counted even when they change nothing, so two calls give 2 although the
    // listener heard one.
    EXPECT_EQ(screen.resolutionRequests(), 2);
    EXPECT_EQ(screen.displayResolution(), (ScreenSize{1280, 720}))
        << "the start-up scene reads the display, which drawing smaller does not change";

    // The sides are checked before anything is stored. The second call also asks to leave full
    // screen, and fullScreen() staying true shows that a refused call is not applied in part.
    EXPECT_THROW(screen.setResolution(0, 576, true), std::invalid_argument);
    EXPECT_THROW(screen.setResolution(1024, 20000, false), std::invalid_argument);
    EXPECT_EQ(screen.resolution(), (ScreenSize{1024, 576}));
    EXPECT_TRUE(screen.fullScreen());

    // A new display size (rotation, resize) is drawn at in full.
    screen.setDisplayResolution({1600, 900});
    // The new display size replaces the 1024x576 drawing size too, so resize listeners hear
    // 1600x900 from this call.
    EXPECT_THAT(sizes, ElementsAre(ScreenSize{1024, 576}, ScreenSize{1600, 900}));
    EXPECT_EQ(screen.displayResolution(), (ScreenSize{1600, 900}));
    EXPECT_THROW(screen.setDisplayResolution({10, 900}), std::invalid_argument);
    EXPECT_EQ(screen.displayResolution(), (ScreenSize{1600, 900}));
}

TEST(Screen, LandscapeOnlyAutoRotation) {
    Screen screen({1280, 720}, 160);
    screen.setOrientation(ScreenOrientation::AutoRotation);
    // The two landscape flags are not named and keep their defaults, which the checks below show
    // to be on.
    screen.setAutoRotation({.portrait = false, .portraitUpsideDown = false});
    EXPECT_FALSE(screen.allows(ScreenOrientation::Portrait));
    EXPECT_FALSE(screen.allows(ScreenOrientation::PortraitUpsideDown));
    EXPECT_TRUE(screen.allows(ScreenOrientation::LandscapeLeft));
    EXPECT_TRUE(screen.allows(ScreenOrientation::LandscapeRight));

    // With all four off there would be no way left to show the picture, so this is refused.
    EXPECT_THROW(screen.setAutoRotation({false, false, false, false}), std::invalid_argument);
    EXPECT_FALSE(screen.autoRotation().portrait) << "a refused setting leaves the old one";

    // A fixed orientation overrides the auto-rotation flags: LandscapeLeft is still switched on
    // there but is no longer allowed.
    screen.setOrientation(ScreenOrientation::LandscapeRight);  // fixed: only that one
    EXPECT_FALSE(screen.allows(ScreenOrientation::LandscapeLeft));
    EXPECT_TRUE(screen.allows(ScreenOrientation::LandscapeRight));
}

// ---- quality levels ----

TEST(Quality, EachLevelCostsAtLeastAsMuchAsTheOneBelow) {
    // Starts at the second level and compares it with the one below. Draw distance must grow at
    // each step, while the other costs may stay equal. Keep this order when a level is added or
    // retuned.
    const auto& levels = QualitySettings::levels();
    for (size_t i = 1; i < levels.size(); ++i) {
        const QualityLevel& lo = levels[i - 1];
        const QualityLevel& hi = levels[i];
        SCOPED_TRACE(hi.name);
        EXPECT_STRNE(lo.name, hi.name);
        EXPECT_GE(hi.renderScale, lo.renderScale);
        EXPECT_GE(static_cast<int>(hi.shadows), static_cast<int>(lo.shadows));
        EXPECT_GE(hi.shadowDistance, lo.shadowDistance);
        EXPECT_GT(hi.drawDistance, lo.drawDistance);
        EXPECT_GE(hi.msaaSamples, lo.msaaSamples);
        // A level may smooth edges by MSAA or by the edge filter; once a level smooths them in
        // either way, the next one up must as well.
        EXPECT_GE(hi.msaaSamples > 0 || hi.edgeFilter, lo.msaaSamples > 0 || lo.edgeFilter);
        // Compared the other way round: the enum's number for textures must not rise with the
        // level.
        EXPECT_LE(static_cast<int>(hi.textures), static_cast<int>(lo.textures));
    }
    for (const QualityLevel& l : levels) {
        // Holds in both directions: no shadows means a distance of 0, and a distance of 0 means no
        // shadows.
        EXPECT_EQ(l.shadows == ShadowQuality::None, l.shadowDistance == 0.0f) << l.name;
        EXPECT_GT(l.renderScale, 0.0f);
        EXPECT_LE(l.renderScale, 1.0f);
    }
    EXPECT_EQ(levels.front().shadows, ShadowQuality::None);
    EXPECT_EQ(levels.back().shadows, ShadowQuality::Soft);
}

TEST(Quality, SetAndGetAndOutOfRangeIsAnError) {
    QualitySettings q;
    std::vector<int> heard;
    float farPlane = 0;
    // The listener is given the level's settings along with its number, so it can copy what it
    // needs without asking q again.
    Subscription s = q.onChange([&](int level, const QualityLevel& l) {
        heard.push_back(level);
        farPlane = l.drawDistance;
    });
    q.setQualityLevel(4);
    EXPECT_EQ(q.qualityLevel(), 4);
    EXPECT_STREQ(q.current().name, "Very High");
    EXPECT_EQ(q.current().shadows, ShadowQuality::Soft);
    // Smoothed by the edge filter, not by MSAA: on the software rasterizer 4x
    // MSAA cost as much as the rest of the frame and looked no better.
    EXPECT_TRUE(q.current().edgeFilter);
    EXPECT_EQ(q.current().msaaSamples, 0);
    EXPECT_EQ(farPlane, QualitySettings::levels()[4].drawDistance);
    q.setQualityLevel(4);  // no change, no news
    q.setQualityLevel(1);
    EXPECT_EQ(q.current().shadows, ShadowQuality::None);
    EXPECT_THAT(heard, ElementsAre(4, 1));

    // -1 and 5 lie just outside the five levels. The bad value is reported instead of being
    // clamped to the nearest level.
    for (int bad : {-1, 5, 100}) {
        try {
            q.setQualityLevel(bad);
            ADD_FAILURE() << bad << " was taken";
        } catch (const std::out_of_range& e) {
            EXPECT_THAT(e.what(), HasSubstr("quality level " + std::to_string(bad) +
                                            " does not exist: the levels are 0 to 4"));
        }
    }
    // A refused level leaves both the setting and the listeners alone: still level 1, and nothing
    // further heard.
    EXPECT_EQ(q.qualityLevel(), 1);
    EXPECT_THAT(heard, ElementsAre(4, 1));
}

// ---- network ----

TEST(Network, ChangesReachListenersWithTheOldValue) {
    Device d(DeviceProfile{.network = NetworkReachability::Wifi});
    Network& net = d.network();
    std::vector<std::pair<NetworkReachability, NetworkReachability>> heard;
    // The new value comes first and the old one second; swapping them would still compile, since
    // both have the same type.
    Subscription s = net.onChange([&](NetworkReachability now, NetworkReachability before) {
        heard.emplace_back(now, before);
    });
    EXPECT_TRUE(net.reachable());
    net.setReachability(NetworkReachability::None);
    EXPECT_FALSE(net.reachable());
    // Already None, so no news goes out and changes() does not count it. Unlike
    // resolutionRequests() on the screen, it counts real changes: wifi to none and none to carrier
    // make 2.
    net.setReachability(NetworkReachability::None);
    net.setReachability(NetworkReachability::Carrier);
    EXPECT_TRUE(net.reachable());
    using N = NetworkReachability;
    EXPECT_THAT(heard, ElementsAre(std::pair(N::None, N::Wifi), std::pair(N::Carrier, N::None)));
    EXPECT_EQ(net.changes(), 2);
}

// ---- busy indicator ----

TEST(BusyIndicator, StartsAreCountedAndStopEndsIt) {
    BusyIndicator busy;
    busy.stop();  // stopping one that never ran is harmless
    EXPECT_FALSE(busy.active());
    busy.start();
    busy.start();
    EXPECT_TRUE(busy.active());
    // Starts do not nest: one stop ends the two starts above. starts() is a running total that
    // stop does not lower, so it still reads 2 afterwards.
    busy.stop();
    EXPECT_FALSE(busy.active());
    EXPECT_EQ(busy.starts(), 2);
}

// ---- web addresses ----

TEST(UrlOpener, RefusesAnythingButHttpAndHttpsWithALogLine) {
    struct Case {
        std::string url;
        const char* shown;  // as the log line writes it
        const char* reason;
    };
    const Case cases[] = {
        {"javascript:alert(1)", "javascript:alert(1)",
         "only http and https addresses are opened, not 'javascript:'"},
        {"file:///etc/passwd", "file:///etc/passwd", "not 'file:'"},
        {"http://x; rm -rf /", "http://x; rm -rf /", "it contains a space"},
        {"", "", "the address is empty"},
        {"ftp://example.com/f", "ftp://example.com/f", "not 'ftp:'"},
        {"data:text/html,hi", "data:text/html,hi", "not 'data:'"},
        {"example.com", "example.com", "it has no scheme"},
        {"http:example.com", "http:example.com", "it needs // and a host"},
        {"http://", "http://", "it has no host"},
        {"https://bank.example.com@evil.example/", "https://bank.example.com@evil.example/",
         "user name or password"},
        {"http://example.com/a\nb", "http://example.com/a\\x0ab", "control character"},
        {std::string("http://example.com/\xc3\xa9"), "http://example.com/\\xc3\\xa9",
         "outside ASCII"},
        {"http://example.com/\"onload", "http://example.com/\"onload", "it contains '\"'"},
        {"http://x;id/", "http://x;id/", "its host 'x;id' is not a valid host name"},
        {"http://-bad.example.com/", "http://-bad.example.com/", "is not a valid host name"},
        {"http://a..example.com/", "http://a..example.com/", "is not a valid host name"},
        {"http://256.1.1.1/", "http://256.1.1.1/", "is not a valid host name"},
        {"http://example.com:0/", "http://example.com:0/",
         "port must be a number from 1 to 65535, not '0'"},
        {"http://example.com:99999/", "http://example.com:99999/", "not '99999'"},
        {"http://example.com:/", "http://example.com:/", "not ''"},
        {"http://[::1/", "http://[::1/", "no closing ']'"},
        {"http://[zz::1]/", "http://[zz::1]/", "is not an IPv6 address"},
        {"http://example.com/%zz", "http://example.com/%zz", "'%' not followed by two hex digits"},
        {"http://example.com/a[1]", "http://example.com/a[1]", "'[' outside the host"},
        {"https://example.com/" + std::string(3000, 'a'), nullptr, "longer than 2048 characters"},
    };
    // One opener takes all the cases, so its list of refusals grows by one per turn. That is why
    // back() is the current case and why the final size equals the number of cases.
    UrlOpener urls(UrlLaunch::Record);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.substr(0, 60));
        // Several cases share a reason, so a line left from an earlier turn could satisfy the
        // check for this one.
        Log::get().clear();
        EXPECT_FALSE(urls.open(c.url));
        // The null pointer marks the long address; adding it to a std::string would be undefined.
        if (c.shown) {
            EXPECT_TRUE(Log::get().contains(std::string("not opening '") + c.shown + "': "));
        }
        EXPECT_TRUE(Log::get().contains(c.reason)) << UrlOpener::problemWith(c.url);
        // The record holds the same text that the static problemWith gives, so callers can ask
        // beforehand and get the answer open would act on.
        EXPECT_EQ(urls.refused().back().reason, UrlOpener::problemWith(c.url));
    }
    EXPECT_THAT(urls.opened(), IsEmpty());
    EXPECT_EQ(urls.refused().size(), std::size(cases));
    EXPECT_LE(urls.refused().back().url.size(), 203u) << "a huge address is cut in the record";
}

// An opener that writes how many arguments it got, the first one and where
// its standard output goes; a shell reading the address would have run $(...).
fs::path fakeOpener(const fs::path& dir) {
    // Inside $(...) standard output is a pipe, so /proc/self would show that pipe. $$ keeps the
    // number of the script's own shell there too, so its descriptor 1 is the output the opener was
    // started with. The stream is a temporary closed at the semicolon, because Linux refuses to
    // execute a file that is still open for writing.
    const fs::path script = dir / "fake-open";
    std::ofstream(script) << "#!/bin/sh\n"
                          << "out=$(readlink /proc/$$/fd/1)\n"
                          << "printf '%s\\n%s\\n%s\\n' \"$#\" \"$1\" \"$out\" > '"
                          << (dir / "args").string() << "'\n";
    // A newly written file has no execute permission, and the opener is started as a program.
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

// Reads the whole file as it stands, final line break included. A missing file gives an empty
// text, so the comparison fails with a readable difference.
std::string readFile(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A working opener is passed in on purpose: if Record mode did start it, the script would leave
// its "args" file behind.
TEST(UrlOpener, HeadlessRecordsAddressesAndLaunchesNothing) {
    const fs::path dir = fs::path(::testing::TempDir()) / "rr_url_record";
    fs::remove_all(dir);
    fs::create_directories(dir);
    UrlOpener urls(UrlLaunch::Record, fakeOpener(dir).string());
    // The accepted side of the rules: scheme and host in capitals, an address without a path,
    // IPv4, a bracketed IPv6 host with a port, and percent-encoded bytes. ';', '$' and quotes are
    // fine in a path, though ';' is refused in a host. The list is compared unchanged afterwards,
    // so addresses are kept as given, capitals included.
    const std::vector<std::string> good = {
        "https://www.example.com/privacy",
        "HTTP://Example.COM",
        "http://localhost:8080/a?b=c&d=e#top",
        "https://[::1]:443/",
        "http://192.168.0.1/",
        "https://example.com/a;b=$(id)&c='x'",
        "https://example.com/caf%C3%A9",
    };
    for (const auto& url : good) EXPECT_TRUE(urls.open(url)) << UrlOpener::problemWith(url);
    EXPECT_EQ(urls.opened(), good);
    EXPECT_THAT(urls.refused(), IsEmpty());
    // A program started by mistake would write its file a moment later, so wait for it before
    // looking; otherwise the check could pass too early.
    urls.waitForLaunches();
    EXPECT_FALSE(fs::exists(dir / "args"));
    fs::remove_all(dir);
}

TEST(UrlOpener, DesktopHandsTheAddressOverAsOneArgumentWithoutAShell) {
    const fs::path dir = fs::path(::testing::TempDir()) / "rr_url_desktop";
    fs::remove_all(dir);
    fs::create_directories(dir);
    // A shell would end the command at ';' and put the output of id in place of $(id), so the text
    // could not come through whole.
    const std::string url = "https://example.com/a;b=$(id)&c='q'";
    UrlOpener urls(UrlLaunch::Desktop, fakeOpener(dir).string());
    ASSERT_TRUE(urls.open(url));
    // The opener is a separate process, and its file may not be written yet when open returns.
    urls.waitForLaunches();
    // One argument, exactly the address, and standard output (the script
    // report's) not handed on.
    EXPECT_EQ(readFile(dir / "args"), "1\n" + url + "\n/dev/null\n");
    EXPECT_THAT(urls.opened(), ElementsAre(url));
    fs::remove_all(dir);
}

// The address itself is fine, but the program cannot be started. open must learn of that before it
// returns, so that it can answer false and leave the address out of opened().
TEST(UrlOpener, AMissingDesktopOpenerIsAWarning) {
    UrlOpener urls(UrlLaunch::Desktop, "/nonexistent/rr-no-such-opener");
    Log::get().clear();
    EXPECT_FALSE(urls.open("https://example.com/"));
    EXPECT_TRUE(Log::get().contains("could not open https://example.com/: cannot start"));
    EXPECT_THAT(urls.opened(), IsEmpty());
}

// Holds the built-in addresses to the rules that open applies; an empty text from problemWith
// means nothing is wrong. Without this a bad built-in address would go unnoticed until a player
// followed it. The last check catches one address pasted into both settings.
TEST(BuildSettings, CompiledInAddressesAreOnesWeOpen) {
    const BuildSettings b = BuildSettings::compiledIn();
    EXPECT_EQ(UrlOpener::problemWith(b.privacyPolicyUrl), "") << b.privacyPolicyUrl;
    EXPECT_EQ(UrlOpener::problemWith(b.storePageUrl), "") << b.storePageUrl;
    EXPECT_NE(b.privacyPolicyUrl, b.storePageUrl);
}

}  // namespace
}  // namespace rr
