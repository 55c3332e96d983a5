// Every parking level, played from ParkingScene by the parking autopilot in
// the parking mode and in the steering mode: the careful drive reaches the
// bay with every chance left and unlocks the next level; the careless one,
// on the levels whose route has a detour into an obstacle, is charged a
// chance there (and fails the level that allows none). A table of the drives
// is written to <build>/parking_levels_table.md (level, props, chances,
// seconds to the bay in each mode).

#include <gtest/gtest.h>

#include "ScenarioFixture.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/ScriptRunner.h"
#include "app/steps/AutopilotSteps.h"
#include "engine/core/TypeRegistry.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "game/autopilot/ParkingAutopilot.h"
#include "game/parking/ParkingManager.h"
#include "game/parking/ParkingPlayerScript.h"

namespace rr {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

json readJson(const fs::path& file) {
    std::ifstream in(file);
    return in ? json::parse(in) : json();
}
const json& description() {
    static const json d = readJson(fs::path(RR_TEST_CONTENT_DIR) / "parking/levels.json");
    return d;
}
int levelCount() {
    return description().is_null() ? 0 : static_cast<int>(description()["levels"].size());
}
json levelScene(int n) {
    return readJson(fs::path(RR_COOKED_DIR) / fmt::format("scenes/parking/Level{}.scene.json", n));
}
// The level's route has points only the careless drive takes.
bool clips(int n) {
    return description()["levels"][n - 1].contains("clip");
}
std::vector<int> allLevels() {
    std::vector<int> out;
    for (int n = 1; n <= levelCount(); ++n) out.push_back(n);
    return out;
}
std::vector<int> clippingLevels() {
    std::vector<int> out;
    for (int n = 1; n <= levelCount(); ++n)
        if (clips(n)) out.push_back(n);
    return out;
}
std::string propsOf(int n) {
    const json& l = description()["levels"][n - 1];
    std::string out = l["bay"].value("kind", "forward") + " bay";
    for (const auto& [key, name] : std::vector<std::pair<const char*, const char*>>{
             {"gates", "boom gate"}, {"barriers", "rising barrier"}, {"lifts", "lift"},
             {"turntables", "turntable"}, {"coneLanes", "cone lanes"}})
        if (l.contains(key)) out += std::string(", ") + name;
    return out;
}

// A field of the first loaded component of a type, by names, as scripts read it.
Value readField(World& world, const std::string& type, const std::string& field,
                const std::string& via = "") {
    for (Component* c : world.findObjectsOfType<Component>(true)) {
        const TypeInfo* t = TypeRegistry::global().of(*c);
        if (!t || t->name != type) continue;
        if (via.empty()) return t->get(*c, field);
        const Value ref = t->get(*c, via);
        Component* other = ref.is<ComponentRefValue>() ? ref.as<ComponentRefValue>().ref.get() : nullptr;
        if (!other) return {};
        return TypeRegistry::global().of(*other)->get(*other, field);
    }
    return {};
}

struct Case {
    int level = 1;
    int mode = 2;  // 2 parking, 3 steering
};

// Cases run in processes of their own (ctest -j): each writes its cell to a
// file, then rebuilds the table from every cell there is.
void record(int n, int mode, float seconds) {
    const fs::path dir = fs::path(RR_BUILD_DIR) / "parking_levels_table";
    fs::create_directories(dir);
    std::ofstream(dir / fmt::format("{:02d}-{}.cell", n, mode)) << fmt::format("{:.0f}", seconds);
    auto cell = [&](int level, int m) {
        std::ifstream in(dir / fmt::format("{:02d}-{}.cell", level, m));
        std::string s;
        return in && std::getline(in, s) ? s : std::string("-");
    };
    const fs::path temp = dir / fmt::format("table{}-{}.tmp", n, mode);
    {
        std::ofstream out(temp);
        out << "| level | name | props | chances | seconds to the bay (parking) | (steering) |\n"
               "|---|---|---|---|---|---|\n";
        for (int level = 1; level <= levelCount(); ++level) {
            const json& l = description()["levels"][level - 1];
            out << fmt::format("| {} | {} | {} | {} | {} | {} |\n", level, l.value("name", ""),
                               propsOf(level), l["chances"].get<int>(), cell(level, 2), cell(level, 3));
        }
    }
    fs::rename(temp, fs::path(RR_BUILD_DIR) / "parking_levels_table.md");
}

class scenarioParkingLevels : public test::ScenarioFixture {
protected:
    // Plays level n in `mode` with the autopilot until it is in the bay, the
    // level has failed, or it gives up; the autopilot's final state.
    std::string drive(int n, int mode, bool careless) {
        const bool steering = mode == 3;
        play(fmt::format(R"([
            {{"do": "setStore", "values": {{"Mode": {0}, "{1}": {2}, "{3}": {2}, "currentvehicle": 0,
                "Mode2": 1, "Mode3": 1, "ControlSettings": 1, "AutoGear": 0, "SoundSetting": 0,
                "MusicSetting": 0, "TotalPoints": 0}}}},
            {{"do": "loadScene", "scene": "ParkingScene"}},
            {{"do": "autopilot", "on": true, "careless": {4}}}])",
                         mode, steering ? "CurrentSteeringLevel" : "CurrentParkingLevel", n,
                         steering ? "SteeringLockLevels" : "ParkingLockLevels",
                         careless ? "true" : "false"));
        World& world = game().world();
        ParkingAutopilot& pilot = attachParkingAutopilot(world);
        for (int frame = 0; frame < 60 * 300; ++frame) {
            if (pilot.state == "done" || pilot.state == "failed" || pilot.state == "error") break;
            game().runFrames(1);
        }
        seconds = pilot.driveSeconds;
        game().runFrames(60 * 3);  // the complete panel comes 2 s after the bay
        return pilot.state;
    }
    int chancesLeft() {
        const Value v = readField(game().world(), "ParkingManager", "countChances", "player");
        return v.is<int32_t>() ? v.as<int32_t>() : -1;
    }
    int chancesOf(int n) { return description()["levels"][n - 1]["chances"].get<int>(); }
    // What the car has hit, for the messages.
    std::string hits() {
        std::string out;
        const auto* pm = game().world().findObjectOfType<ParkingManager>(true);
        if (pm && pm->player)
            for (const Ref<Collider>& c : pm->player->signColliders)
                if (c) out += (out.empty() ? "" : ", ") + c->object().path();
        return out.empty() ? "nothing" : out;
    }
    bool parkingSceneBuilt() {
        return game().world().sceneSource() &&
               game().world().sceneSource()->buildIndexOf("ParkingScene") >= 0;
    }
    float seconds = -1;
};

class scenarioParkingLevelsCareful : public scenarioParkingLevels,
                                     public ::testing::WithParamInterface<Case> {};
class scenarioParkingLevelsCareless : public scenarioParkingLevels,
                                      public ::testing::WithParamInterface<int> {};

TEST_P(scenarioParkingLevelsCareful, TheCarefulAutopilotParksWithEveryChanceLeft) {
    const auto [n, mode] = GetParam();
    ASSERT_FALSE(levelScene(n).is_null()) << "parking level " << n << " is not cooked";
    if (!parkingSceneBuilt()) GTEST_SKIP() << "ParkingScene is not in the build list yet";
    const std::string state = drive(n, mode, false);
    ASSERT_EQ(state, "done") << "level " << n << " mode " << mode;
    EXPECT_EQ(chancesLeft(), chancesOf(n)) << "level " << n << ": the careful drive hit " << hits();
    const char* lock = mode == 3 ? "SteeringLockLevels" : "ParkingLockLevels";
    EXPECT_EQ(game().store().getInt(lock), n + 1) << "level " << n;
    record(n, mode, seconds);
}

TEST_P(scenarioParkingLevelsCareless, TheCarelessAutopilotIsChargedWhereItClips) {
    const int n = GetParam();
    if (!parkingSceneBuilt()) GTEST_SKIP() << "ParkingScene is not in the build list yet";
    const std::string state = drive(n, 2, true);
    if (chancesOf(n) == 0) {
        EXPECT_EQ(state, "failed") << "level " << n << ": no chance, and the clip did not fail it";
    } else {
        EXPECT_EQ(state, "done") << "level " << n;
        EXPECT_EQ(chancesLeft(), chancesOf(n) - 1) << "level " << n << ": one clip, one chance; hit " << hits();
    }
}

// The demo: after the last driving level (its panel has no Next) it goes on
// into parking level 1, where the parking autopilot takes the car.
TEST_F(scenarioParkingLevels, TheDemoGoesOnFromTheLastDrivingLevelIntoTheParkingLevels) {
    if (!parkingSceneBuilt()) GTEST_SKIP() << "ParkingScene is not in the build list yet";
    prepareDemo(game());
    game().store().setInt("CurrentLevel", 24);
    game().store().setInt("DrivingLockLevels", 24);
    game().store().setInt("GraphicQuality", 2);  // no traffic: the drive is the point here
    play(R"([{"do": "loadScene", "scene": "GameScene"}])");
    World& world = game().world();
    bool parked = false;
    for (int frame = 0; frame < 60 * 400 && !parked; ++frame) {
        game().runFrames(1);
        const auto* pilot = world.findObjectOfType<ParkingAutopilot>(true);
        parked = pilot && pilot->state == "driving";
    }
    ASSERT_TRUE(parked) << "the demo did not go on into a parking level";
    EXPECT_TRUE(world.isSceneLoaded("parking/Level1"));
    EXPECT_EQ(game().store().getInt("Mode"), 2);
    EXPECT_EQ(game().store().getInt("CurrentParkingLevel"), 1);
}

INSTANTIATE_TEST_SUITE_P(Levels, scenarioParkingLevelsCareful,
                         ::testing::ValuesIn([] {
                             std::vector<Case> out;
                             for (int n : allLevels())
                                 for (int mode : {2, 3}) out.push_back({n, mode});
                             return out;
                         }()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return fmt::format("Level{}{}", info.param.level,
                                                info.param.mode == 3 ? "Steering" : "Parking");
                         });

INSTANTIATE_TEST_SUITE_P(Levels, scenarioParkingLevelsCareless, ::testing::ValuesIn(clippingLevels()),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return fmt::format("Level{}", info.param);
                         });

}  // namespace
}  // namespace rr
