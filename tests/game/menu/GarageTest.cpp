// The garage in the real menu scene: browsing, buying cars, the confirm
// control, the reward polling, the camera's flight into the garage, and the
// six modification families; then the stored look on a car in a level.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>
#include <functional>
#include <string>

#include "engine/core/World.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/AdOverlay.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/menu/GaragePoints.h"
#include "game/menu/MainMenuManager.h"
#include "game/menu/vehicledata.h"
#include "game/startup/StoreKeys.h"
#include "tests/scenarios/ScenarioFixture.h"

namespace rr::test {
namespace {

using keys::ModFamily;
using nlohmann::json;

class GarageTest : public ScenarioFixture {
protected:
    // The menu, started and settled, with the garage open.
    void openGarage(const std::string& storeValues = R"({"Mode": 0})") {
        play(R"([{"do": "setStore", "values": )" + storeValues + R"(},
                 {"do": "loadScene", "scene": "MainMenu"}, {"do": "advance", "seconds": 2},
                 {"do": "call", "target": "Canvas/GaragePanel#ObjectSwitch.Show"},
                 {"do": "call", "target": "Menu#MainMenuManager.CamRotationAndSmoothFollow", "arg": 0},
                 {"do": "call", "target": "Menu#MainMenuManager.OpenGarage"}])");
    }
    void frames(int n) { play(R"([{"do": "advance", "frames": )" + std::to_string(n) + "}]"); }
    World& world() { return game().world(); }
    MainMenuManager& menu() { return *world().find("Menu")->getComponent<MainMenuManager>(); }
    Store& store() { return *world().service<Store>(); }
    bool shown(const std::string& path) {
        SceneObject* o = world().find(path);
        return o && o->activeInHierarchy();
    }
    std::string notice() {
        SceneObject* label = world().find("Canvas/NotifyPanel/Text");
        return label && label->getComponent<Text>() ? label->getComponent<Text>()->text : "";
    }
    const std::string bar = "Canvas/GaragePanel/Bar/";
};

TEST_F(GarageTest, BrowsingStopsAtBothEndsAndShowsOnlyTheBuyControlForACarNotOwned) {
    openGarage();
    MainMenuManager& m = menu();
    const int last = static_cast<int>(m.vehicles.size()) - 1;
    ASSERT_GE(last, 5);
    m.ChangeVehicle(-1);
    EXPECT_EQ(m.currentVehicle, 0);
    EXPECT_FALSE(shown("Canvas/GaragePanel/Previous"));
    EXPECT_TRUE(shown("Canvas/GaragePanel/Next"));
    EXPECT_TRUE(shown(bar + "Selected"));
    EXPECT_TRUE(shown(bar + "Modify"));
    m.ChangeVehicle(1);
    EXPECT_EQ(m.currentVehicle, 1);
    EXPECT_FALSE(m.vehicles[0].get()->activeSelf());
    EXPECT_TRUE(m.vehicles[1].get()->activeSelf());
    for (const char* hidden : {"Select", "Selected", "Modify"})
        EXPECT_FALSE(shown(bar + hidden)) << hidden;
    EXPECT_TRUE(shown(bar + "Buy"));
    EXPECT_EQ(world().find(bar + "Buy/Price")->getComponent<Text>()->text,
              std::to_string(m.vehiclesCoinPrice[1]));
    for (int i = 1; i < last + 3; ++i) m.ChangeVehicle(1);
    EXPECT_EQ(m.currentVehicle, last);
    EXPECT_FALSE(shown("Canvas/GaragePanel/Next"));
    EXPECT_TRUE(shown("Canvas/GaragePanel/Previous"));
    m.ChangeVehicle(2);  // not a direction
    EXPECT_EQ(m.currentVehicle, last);
    int showing = 0;
    for (const auto& car : m.vehicles) showing += car.get()->activeSelf();
    EXPECT_EQ(showing, 1);
}

// The car in use is told once, by its marker; the label under the car names
// it, with the price of a car not owned or "Owned" for one that is not in use.
TEST_F(GarageTest, TheLabelNamesTheCarOnShowAndTheCarInUseIsToldOnce) {
    openGarage(R"({"vehicle2": 1, "TotalPoints": 5000})");
    MainMenuManager& m = menu();
    auto label = [&] {
        return world().find("Canvas/GaragePanel/CarName")->getComponent<Text>()->text;
    };
    // Every text on show in the garage that says the car is in use.
    auto inUseShown = [&] {
        int n = 0;
        std::function<void(const SceneObject&)> visit = [&](const SceneObject& o) {
            const Text* t = o.getComponent<Text>();
            if (o.activeInHierarchy() && t && t->text.find("In use") != std::string::npos) ++n;
            for (const auto& c : o.children()) visit(*c);
        };
        visit(*world().find("Canvas/GaragePanel"));
        return n;
    };
    EXPECT_TRUE(shown("Canvas/GaragePanel/CarName"));
    EXPECT_EQ(label(), "Sedan");
    EXPECT_EQ(inUseShown(), 1);
    EXPECT_TRUE(shown(bar + "Selected"));
    m.ChangeVehicle(1);
    EXPECT_EQ(label(), "Compact\n" + std::to_string(m.vehiclesCoinPrice[1]) + " coins");
    EXPECT_EQ(inUseShown(), 0);
    m.ChangeVehicle(1);
    EXPECT_EQ(label(), "Estate\nOwned");
    EXPECT_EQ(inUseShown(), 0);
    m.SelectVehicle();
    EXPECT_EQ(label(), "Estate");
    EXPECT_EQ(inUseShown(), 1);
    m.ChangeVehicle(-1);
    m.BuyVehicleByCoins();
    EXPECT_EQ(label(), "Compact");
    EXPECT_EQ(inUseShown(), 1);
    m.ChangeVehicle(1);
    EXPECT_EQ(label(), "Estate\nOwned");
}

// The marker is the one place that tells the car in use: the menu's bottom
// banner keeps clear of it, in the garage from the menu and before a level.
TEST_F(GarageTest, TheBannerLeavesTheInUseMarkerReadable) {
    play(R"([{"do": "setScreenSize", "width": 1280, "height": 720},
             {"do": "setStore", "values": {"SoundSetting": 0, "MusicSetting": 0}},
             {"do": "waitUntil", "active": "Canvas/MainMenuPanel", "timeout": 20},
             {"do": "tap", "target": "Canvas/MainMenuPanel/Garage"},
             {"do": "advance", "frames": 2}])",
         "Splash");
    const AdOverlay* overlay = world().findObjectOfType<AdOverlay>();
    ASSERT_NE(overlay, nullptr);
    auto covered = [&] {
        const SceneObject* banner = overlay->bottomBanner.get();
        if (!banner || !banner->activeInHierarchy()) return false;
        const UiRect b = banner->getComponent<RectTransform>()->screenRect();
        const UiRect m =
            world().find(bar + "Selected")->getComponent<RectTransform>()->screenRect();
        return b.min.x < m.max.x && m.min.x < b.max.x && b.min.y < m.max.y && m.min.y < b.max.y;
    };
    ASSERT_TRUE(shown(bar + "Selected"));
    EXPECT_FALSE(covered());
    play(R"([{"do": "tap", "target": "Canvas/GaragePanel/Done"}, {"do": "advance", "seconds": 4},
             {"do": "tap", "target": "Canvas/MainMenuPanel/Drive"},
             {"do": "tap", "target": "Canvas/ModeSelectionPanel/Driving"},
             {"do": "advance", "frames": 1},
             {"do": "tap", "target": "Canvas/DrivingModePanel/Levels/Grid/Level1"},
             {"do": "advance", "frames": 2}])");
    ASSERT_TRUE(shown(bar + "Selected"));
    ASSERT_TRUE(shown("Canvas/GaragePanel/StartLevel"));
    EXPECT_FALSE(covered());
}

TEST_F(GarageTest, ACarCostsItsPriceToTheCoinAndIsInUseAtOnce) {
    openGarage(R"({"TotalPoints": 0})");
    MainMenuManager& m = menu();
    m.ChangeVehicle(1);
    const int price = m.vehiclesCoinPrice[1];
    store().setInt(keys::kTotalPoints, price - 1);
    m.BuyVehicleByCoins();
    EXPECT_EQ(notice(), "Insufficient Coins");
    EXPECT_EQ(store().getInt(keys::kTotalPoints), price - 1);
    EXPECT_EQ(store().getInt("vehicle1"), 0);
    EXPECT_EQ(store().getInt(keys::kCurrentVehicle), 0);

    store().setInt(keys::kTotalPoints, price);
    m.BuyVehicleByCoins();
    EXPECT_EQ(notice(), "Vehicle Purchased");
    EXPECT_EQ(store().getInt(keys::kTotalPoints), 0);
    EXPECT_EQ(store().getInt("vehicle1"), 1);
    EXPECT_EQ(store().getInt(keys::kCurrentVehicle), 1);
    EXPECT_FALSE(shown(bar + "Buy"));
    EXPECT_TRUE(shown(bar + "Selected"));
    EXPECT_TRUE(shown(bar + "Modify"));
    frames(1);
    EXPECT_EQ(menu().MM_points.get()->text, "0");

    // Bought already: a second buy charges nothing.
    store().setInt(keys::kTotalPoints, 5000);
    m.BuyVehicleByCoins();
    EXPECT_EQ(store().getInt(keys::kTotalPoints), 5000);
}

TEST_F(GarageTest, TheConfirmControlShowsTheStoredCarAgainWhateverWasBrowsed) {
    // No mode chosen: back to the menu with the stored car on show.
    openGarage(R"({"vehicle2": 1, "currentvehicle": 2})");
    MainMenuManager& m = menu();
    ASSERT_EQ(m.currentVehicle, 2);
    m.ChangeVehicle(1);  // car 3, not owned
    m.SelectBtnFun();
    EXPECT_FALSE(shown("Canvas/GaragePanel"));
    EXPECT_EQ(m.currentVehicle, 2);
    EXPECT_TRUE(m.vehicles[2].get()->activeSelf());
    EXPECT_FALSE(m.vehicles[3].get()->activeSelf());
    EXPECT_TRUE(m.reverce2MMPointBool);

    // A mode chosen: only the owned car in use leads on to the start.
    m.SelectMode(1);
    play(R"([{"do": "call", "target": "Canvas/GaragePanel#ObjectSwitch.Show"}])");
    m.OpenGarage();
    m.ChangeVehicle(-1);  // car 1, not owned
    m.SelectBtnFun();
    EXPECT_EQ(m.currentVehicle, 2);
    EXPECT_TRUE(m.vehicles[2].get()->activeSelf());
    EXPECT_TRUE(shown(std::string("Canvas/GaragePanel/StartLevel")));
    EXPECT_TRUE(shown(bar + "Modify"));
    EXPECT_FALSE(shown(bar + "Select"));
    EXPECT_EQ(store().getInt(keys::kCurrentVehicle), 2);
}

TEST_F(GarageTest, RewardsAreCollectedWithinFiveFrames) {
    openGarage(R"({"TotalPoints": 100})");
    struct Case {
        int watch, kind;
        int coins;  // after five frames
        int watchAfter, kindAfter;
        const char* note;
    };
    for (const Case& c : {Case{1, 1, 600, 0, 0, "500 Coins Added"},
                          Case{2, 1, 600, 0, 0, "No Internet"}, Case{3, 1, 600, 3, 1, nullptr}}) {
        SCOPED_TRACE(c.watch);
        store().setInt(keys::kRewardWatch, c.watch);
        store().setInt(keys::kMMRewardPP, c.kind);
        frames(5);
        EXPECT_EQ(store().getInt(keys::kTotalPoints), c.coins);
        EXPECT_EQ(store().getInt(keys::kRewardWatch), c.watchAfter);
        EXPECT_EQ(store().getInt(keys::kMMRewardPP), c.kindAfter);
        if (c.note) {
            EXPECT_EQ(notice(), c.note);
        }
        store().setInt(keys::kRewardWatch, 0);
        store().setInt(keys::kMMRewardPP, 0);
    }
    EXPECT_EQ(menu().MM_points.get()->text, "600");
}

TEST_F(GarageTest, TheCameraWaitsForThePivotThenFliesAndArrivesExactly) {
    play(R"([{"do": "loadScene", "scene": "MainMenu"}, {"do": "advance", "seconds": 2}])");
    MainMenuManager& m = menu();
    GaragePoints& gp = *m.GP.get();
    SceneObject& cam = *m.mainCamera.get();
    SceneObject& pivot = *gp.camRotationTarget.get();
    // The pivot has spun away from its rest while the menu showed.
    ASSERT_LT(std::abs(glm::dot(pivot.rotation(), gp.mmCamPoint.get()->rotation())), 0.9999f);
    m.CamRotationAndSmoothFollow(0);
    m.OpenGarage();
    const glm::vec3 start = cam.position();
    frames(1);
    int turning = 1;
    while (std::abs(glm::dot(pivot.rotation(), gp.mmCamPoint.get()->rotation())) < 1.0f - 1e-6f &&
           turning < 200) {
        EXPECT_EQ(store().getInt(keys::kGarageCamPos), 1);
        frames(1);
        ++turning;
    }
    EXPECT_GT(turning, 1);
    EXPECT_LT(turning, 200);
    play(R"([{"do": "waitUntil", "store": "GarageCamPos", "equals": 0, "timeout": 20}])");
    EXPECT_NE(cam.position(), start);
    EXPECT_EQ(cam.position(), gp.garageCamPoint.get()->position());
    EXPECT_GT(std::abs(glm::dot(cam.rotation(), gp.garageCamPoint.get()->rotation())),
              1.0f - 1e-6f);

    // A close-up, then the way back by its own speeds.
    m.SetGarageCamPos(4);
    play(R"([{"do": "waitUntil", "store": "GarageCamPos", "equals": 0, "timeout": 20}])");
    EXPECT_EQ(cam.position(), gp.rimCamPoint.get()->position());
    m.ReverceCamToGaragePoint(4);
    play(
        R"([{"do": "waitUntil", "field": "Menu#MainMenuManager.reverce2GaragePointBool", "equals": false, "timeout": 20}])");
    EXPECT_EQ(cam.position(), gp.garageCamPoint.get()->position());
}

// ---- the modifications ----

struct FamilyCase {
    ModFamily family;
    const char* tab;
    const char* change;
    const char* reset;
    const char* buy;
    const char* buyBtn;
    const char* message;
};

class GarageModsTest : public GarageTest, public ::testing::WithParamInterface<FamilyCase> {};

TEST_P(GarageModsTest, PreviewBuyResetAndStorePerCar) {
    const FamilyCase& f = GetParam();
    openGarage(R"({"TotalPoints": 500, "vehicle6": 1, "currentvehicle": 6})");
    MainMenuManager& m = menu();
    const int car = 6;  // the sports car: every family, spoiler included
    m.CustomizeVehicle();
    for (ModFamily fam : keys::kModFamilies)
        EXPECT_EQ(store().getInt(keys::vehicleModOwned(car, fam, 0)), 1);
    const auto call = [&](const char* op, std::optional<int> arg = {}) {
        json step = {{"do", "call"}, {"target", std::string("Menu#MainMenuManager.") + op}};
        if (arg) step["arg"] = *arg;
        play(json::array({step}).dump());
    };
    const std::string page = std::string(f.buyBtn).substr(0, std::string(f.buyBtn).find('/'));
    play(R"([{"do": "call", "target": "Canvas/CustomizePanel#ObjectSwitch.Show"},
             {"do": "call", "target": "Canvas/CustomizePanel/)" +
         page + R"(#ObjectSwitch.Show"}])");
    call(f.tab);
    // Option 0: owned, no lock, highlighted; option 1 locked.
    const std::vector<Ref<Button>>* btns = nullptr;
    switch (f.family) {
        case ModFamily::BodyColor:
            btns = &m.paintBtns;
            break;
        case ModFamily::WindowColor:
            btns = &m.windowBtns;
            break;
        case ModFamily::RimColor:
            btns = &m.rimBtns;
            break;
        case ModFamily::SpoilerColor:
            btns = &m.spoilerBtns;
            break;
        case ModFamily::CamberSetting:
            btns = &m.camberBtns;
            break;
        case ModFamily::SuspensionSetting:
            btns = &m.suspensionBtns;
            break;
    }
    SceneObject& b0 = btns->at(0).get()->object();
    SceneObject& b1 = btns->at(1).get()->object();
    EXPECT_FALSE(b0.child(1)->activeSelf());
    EXPECT_TRUE(b0.child(2)->activeSelf());
    EXPECT_TRUE(b1.child(1)->activeSelf());
    EXPECT_FALSE(b1.child(2)->activeSelf());
    // The tap on option 1 previews it (bound by the tab).
    ASSERT_TRUE(btns->at(1).get()->click());
    EXPECT_TRUE(b1.child(2)->activeSelf());
    EXPECT_TRUE(shown(std::string("Canvas/CustomizePanel/") + f.buyBtn));
    EXPECT_EQ(store().getInt(keys::vehicleMod(car, f.family)), 0);  // not owned: not stored
    // Reset puts the stored look back.
    call(f.reset);
    EXPECT_TRUE(b0.child(2)->activeSelf());
    EXPECT_FALSE(shown(std::string("Canvas/CustomizePanel/") + f.buyBtn));
    // Buy option 1 with exactly 500.
    call(f.change, 1);
    call(f.buy);
    EXPECT_EQ(notice(), f.message);
    EXPECT_EQ(store().getInt(keys::kTotalPoints), 0);
    EXPECT_EQ(store().getInt(keys::vehicleModOwned(car, f.family, 1)), 1);
    EXPECT_EQ(store().getInt(keys::vehicleMod(car, f.family)), 1);
    EXPECT_FALSE(b1.child(1)->activeSelf());
    EXPECT_FALSE(shown(std::string("Canvas/CustomizePanel/") + f.buyBtn));
    // Option 2 with nothing left: refused, nothing changes.
    call(f.change, 2);
    call(f.buy);
    EXPECT_EQ(notice(), "Insufficient Coins");
    EXPECT_EQ(store().getInt(keys::vehicleModOwned(car, f.family, 2)), 0);
    EXPECT_EQ(store().getInt(keys::vehicleMod(car, f.family)), 1);
    // Another car keeps its own choice.
    EXPECT_EQ(store().getInt(keys::vehicleMod(0, f.family)), 0);
    // Indexes the car lacks are refused.
    call(f.change, 99);
    call(f.change, -1);
    EXPECT_EQ(store().getInt(keys::vehicleMod(car, f.family)), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Families, GarageModsTest,
    ::testing::Values(
        FamilyCase{ModFamily::BodyColor, "SetVehiclePaint", "ChangeBodyTexture",
                   "ResetBodySettings", "BuyBodyPaintCoins", "PaintPage/Buy",
                   "Body Paint Purchased"},
        FamilyCase{ModFamily::WindowColor, "SetWindowsColor", "ChangeWindowsTintColor",
                   "ResetWindowSettings", "BuyWindow", "WindowPage/Buy", "Window Color Purchased"},
        FamilyCase{ModFamily::RimColor, "SetWheelTexture", "ChangeWheelTexture",
                   "ResetWheelSettings", "BuyRim", "RimsPage/Buy", "Rim Purchased"},
        FamilyCase{ModFamily::SpoilerColor, "SetSpoilerColor", "ChangeSpoilerColor",
                   "ResetSpolierSettings", "BuySpolier", "SpoilerPage/Buy", "Spolier Purchased"},
        FamilyCase{ModFamily::CamberSetting, "SetVehicleCamber", "ChangeVehicleCamber",
                   "ResetCamberSettings", "BuyCamber", "CamberPage/Buy", "Camber Purchased"},
        FamilyCase{ModFamily::SuspensionSetting, "SetVehicleSuspension", "ChangeVehicleSuspension",
                   "ResetSuspensionSettings", "BuySuspension", "SuspensionPage/Buy",
                   "Suspension Purchased"}),
    [](const auto& info) { return std::string(info.param.tab); });

TEST_F(GarageTest, ACarWithoutSpoilerHidesItsTabAndItsButtonsAndACarNotOwnedIsNotCustomised) {
    openGarage(R"({"vehicle2": 1, "currentvehicle": 2, "vehicle2bodycolor": 42})");
    MainMenuManager& m = menu();
    play(R"([{"do": "call", "target": "Canvas/CustomizePanel#ObjectSwitch.Show"},
             {"do": "call", "target": "Menu#MainMenuManager.CustomizeVehicle"},
             {"do": "call", "target": "Menu#MainMenuManager.SetSpoilerColor"},
             {"do": "call", "target": "Menu#MainMenuManager.SetVehiclePaint"}])");
    EXPECT_FALSE(shown("Canvas/CustomizePanel/Tabs/SpoilerTab"));
    for (const Ref<Button>& b : m.spoilerBtns) EXPECT_FALSE(b.get()->object().activeSelf());
    // A damaged stored paint: option 0 is highlighted and nothing else.
    EXPECT_TRUE(m.paintBtns[0].get()->object().child(2)->activeSelf());
    m.ChangeSpoilerColor(1);
    EXPECT_EQ(store().getInt("vehicle2spoilercolor"), 0);

    // Car 3 is not owned: no customisation, and no free option 0 either.
    m.ChangeVehicle(1);
    m.CustomizeVehicle();
    EXPECT_EQ(m.data.get(), nullptr);
    EXPECT_EQ(store().getInt("vehicle3bodycolor0"), 0);
}

}  // namespace
}  // namespace rr::test

namespace rr::test {
namespace {

// The whole loop as a player plays it, cut in pieces that run side by side:
// from a fresh saved game the autopilot drives levels 1 to 6, each from the
// saved game the levels before it leave (started from the menu, going on
// through the complete panel's Next); together they pay for car 1 and two
// modifications, which the garage then buys from a saved game holding those
// coins, and car 1 drives wearing them.
constexpr int kFreshCoins = 500;         // a new saved game's
constexpr int kCarOneAndTwoMods = 1500;  // car 1 (500) and two options (500 each)

struct EarnCase {
    int level;
    int least;  // coins it pays at the least
};

// One level a case, so they run side by side. At the least each pays what it
// paid when measured (level score + 20 + 100: 150, 160, 180, 170, 160 and 210,
// 1,030 in all) less an even share of the 30 the six pay beyond what the
// garage needs: a level that pays less than that has cost the player the
// purchase.
constexpr EarnCase kEarnCases[] = {{1, 145}, {2, 155}, {3, 175}, {4, 165}, {5, 155}, {6, 205}};
constexpr int earnedAtLeast() {
    int sum = 0;
    for (const EarnCase& c : kEarnCases) sum += c.least;
    return sum;
}
static_assert(kFreshCoins + earnedAtLeast() >= kCarOneAndTwoMods,
              "the levels pay for car 1 and its paint and rims");

class GarageEarnTest : public ScenarioFixture, public ::testing::WithParamInterface<EarnCase> {};

// The level from the saved game the ones before it leave: started from the
// menu, finished by the autopilot, and on through the complete panel's Next.
TEST_P(GarageEarnTest, EachLevelFromTheSavedGameTheOnesBeforeLeavePaysItsShare) {
    const int n = GetParam().level;
    const std::string unlocked = n > 1 ? fmt::format(R"(, "DrivingLockLevels": {})", n) : "";
    const json report = play(fmt::format(R"([
        {{"do": "setStore", "values": {{"SoundSetting": 0, "MusicSetting": 0, "GraphicQuality": 3{0}}}}},
        {{"do": "waitUntil", "sceneLoaded": "MainMenu", "timeout": 15}},
        {{"do": "waitUntil", "active": "Canvas/MainMenuPanel", "timeout": 5}},
        {{"do": "snapshot", "store": true}},
        {{"do": "tap", "target": "Canvas/MainMenuPanel/Drive"}},
        {{"do": "tap", "target": "Canvas/ModeSelectionPanel/Driving"}},
        {{"do": "advance", "frames": 1}},
        {{"do": "tap", "target": "Canvas/DrivingModePanel/Levels/Grid/Level{1}"}},
        {{"do": "tap", "target": "Canvas/GaragePanel/StartLevel"}},
        {{"do": "waitUntil", "sceneLoaded": "levels/Level{1}", "timeout": 10}},
        {{"do": "autopilot", "on": true}},
        {{"do": "waitUntil", "active": "Canvas/Panels/CompletePanel", "timeout": 240}},
        {{"do": "tap", "target": "Canvas/Panels/CompletePanel/Next"}},
        {{"do": "waitUntil", "sceneLoaded": "levels/Level{2}", "timeout": 20}}])",
                                         unlocked, n, n + 1));
    ASSERT_TRUE(report["completed"].get<bool>()) << report.value("error", "");
    const int before = report["snapshots"][0]["store"]["TotalPoints"].get<int>();
    if (n == 1) {
        EXPECT_EQ(before, kFreshCoins);
    }
    const int paid = report["store"]["TotalPoints"].get<int>() - before;
    EXPECT_GE(paid, GetParam().least) << "level " << n;
    EXPECT_EQ(report["store"]["DrivingLockLevels"], n + 1);
}

INSTANTIATE_TEST_SUITE_P(Levels, GarageEarnTest, ::testing::ValuesIn(kEarnCases),
                         [](const ::testing::TestParamInfo<EarnCase>& info) {
                             return fmt::format("Level{}", info.param.level);
                         });

TEST_F(GarageTest, TheLevelsCoinsBuyCarOneItsPaintAndRimsAndItDrivesWearingThem) {
    const json report = runScript(
        game(), std::filesystem::path(RR_TEST_DATA_ROOT) / "scripts/garage_buy_drive.json");
    ASSERT_TRUE(report["completed"].get<bool>()) << report.value("error", "");
    EXPECT_EQ(report["snapshots"][0]["store"]["TotalPoints"], kCarOneAndTwoMods);
    const json& seen = report["inspected"];
    EXPECT_EQ(seen["car"], 1);
    const json paint3 = json::array({0.949, 0.788, 0.298, 1.0});
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(seen["paint"][i].get<double>(), paint3[i].get<double>(), 0.002);
    EXPECT_EQ(seen["rim"], "swatches/rim_2");
    EXPECT_EQ(seen["rimRear"], "swatches/rim_2");
    // Car 1 drives with its own handling, not the starter's.
    std::ifstream in(std::string(RR_TEST_CONTENT_DIR) + "/cars/cars.json");
    const json handling = json::parse(in)["cars"][1]["handling"];
    for (const char* k : {"mass", "motorForce", "topSpeed", "maxSteerAngle", "grip", "driveType"})
        EXPECT_NEAR(seen[k].get<double>(), handling[k].get<double>(), 1e-3) << k;
    EXPECT_GT(seen["speed"].get<double>(), 5.0);
    EXPECT_EQ(report["store"]["vehicle1"], 1);
    EXPECT_EQ(report["store"]["currentvehicle"], 1);
    EXPECT_EQ(report["store"]["TotalPoints"], 0) << "every coin spent";
}

}  // namespace
}  // namespace rr::test
