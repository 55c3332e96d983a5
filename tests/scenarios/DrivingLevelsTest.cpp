// Every driving level of the city, driven by the autopilot from GameScene to
// the finish: the careful driver is charged nothing and ends with a positive
// level score; the careless one is charged where the route has a stop or a
// speed zone. A table of the drives is written to
// <build>/levels_table.md (level, seconds, score, rules credited).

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

namespace rr {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kLevels = 24;

// The cooked level scenes, to read what each route holds.
json levelScene(int n) {
    std::ifstream in(fs::path(RR_COOKED_DIR) / fmt::format("scenes/levels/Level{}.scene.json", n));
    return in ? json::parse(in) : json();
}

// Whether the level's route has a zone of one of these names.
bool routeHas(const json& scene, const std::vector<std::string>& names) {
    bool found = false;
    std::function<void(const json&)> walk = [&](const json& o) {
        if (std::find(names.begin(), names.end(), o.value("name", "")) != names.end()) found = true;
        if (o.contains("children"))
            for (const json& c : o["children"]) walk(c);
    };
    for (const json& o : scene["objects"]) walk(o);
    return found;
}

// The careful drive meets the traffic of graphics step 3 (the first group);
// the careless one drives an empty city, so nothing ahead keeps it under a
// limit it means to break.
std::string steps(int n, bool careless) {
    std::string s = fmt::format(R"([
        {{"do": "setStore", "values": {{"Mode": 1, "CurrentLevel": {0}, "currentvehicle": 0,
            "DrivingLockLevels": {0}, "ControlSettings": 1, "AutoGear": 0, "SoundSetting": 0,
            "MusicSetting": 0, "GraphicQuality": {2}, "TotalPoints": 1000}}}},
        {{"do": "loadScene", "scene": "GameScene"}},
        {{"do": "autopilot", "on": true, "careless": {1}}})",
                                n, careless ? "true" : "false", careless ? 2 : 3);
    // Test levels start from their panel's Continue and lane tutorials from
    // their skip: the autopilot presses them as a player would.
    s += R"(,
        {"do": "waitUntil", "field": "GameplayManager#GameplayManager.missionCompleted", "equals": true,
         "timeout": 240},
        {"do": "waitUntil", "active": "Canvas/Panels/CompletePanel", "timeout": 5},
        {"do": "inspect", "values": {
            "score": "GameplayManager#GameplayManager.gameCurrentScore",
            "results": "Autopilot#Autopilot.results",
            "seconds": "Autopilot#Autopilot.driveSeconds",
            "respawns": "Autopilot#Autopilot.respawns",
            "state": "Autopilot#Autopilot.state"}}])";
    return s;
}

struct Row {
    float seconds = 0;
    int score = 0;
    std::vector<std::string> credited;
};

// The cases may run in processes of their own (ctest -j): each writes its row
// to a file, then rebuilds the table from every row there is.
void record(int n, const Row& row) {
    const fs::path dir = fs::path(RR_BUILD_DIR) / "levels_table";
    fs::create_directories(dir);
    std::string credited;
    for (const std::string& c : row.credited) credited += (credited.empty() ? "" : "; ") + c;
    {
        std::ofstream out(dir / fmt::format("{:02d}.row", n));
        out << fmt::format("| {} | {:.0f} | {} | {} |\n", n, row.seconds, row.score, credited);
    }
    std::vector<fs::path> rows;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".row") rows.push_back(e.path());
    std::sort(rows.begin(), rows.end());
    const fs::path temp = dir / fmt::format("table{}.tmp", n);
    {
        std::ofstream out(temp);
        out << "| level | seconds to finish | score | rules credited |\n|---|---|---|---|\n";
        for (const fs::path& r : rows) {
            std::ifstream in(r);
            out << in.rdbuf();
        }
    }
    fs::rename(temp, fs::path(RR_BUILD_DIR) / "levels_table.md");
}

class scenarioLevels : public test::ScenarioFixture, public ::testing::WithParamInterface<int> {};

TEST_P(scenarioLevels, TheCarefulAutopilotFinishesWithNoRuleCharged) {
    const int n = GetParam();
    const json scene = levelScene(n);
    ASSERT_FALSE(scene.is_null()) << "level " << n << " is not cooked";
    const json report = play(steps(n, false));
    ASSERT_TRUE(report["completed"].get<bool>()) << "level " << n << ": " << report["error"];
    const json& seen = report["inspected"];
    Row row;
    row.seconds = seen["seconds"].get<float>();
    row.score = seen["score"].get<int>();
    for (const json& r : seen["results"]) {
        const std::string text = r.get<std::string>();
        EXPECT_EQ(text.find("not"), std::string::npos)
            << "level " << n << ": " << text << " (of " << seen["results"].dump() << ")";
        const auto cut = text.find(" Sign ");
        const auto fasten = text.find(" is Fasten");
        row.credited.push_back(text.substr(0, std::min(cut, fasten)));
    }
    EXPECT_GT(row.score, 0) << "level " << n;
    EXPECT_EQ(seen["respawns"], 0) << "level " << n << ": the route meets a road end";
    EXPECT_EQ(report["store"]["DrivingLockLevels"], n + 1) << "level " << n;
    record(n, row);
}

TEST_P(scenarioLevels, TheCarelessAutopilotIsChargedForStopsAndSpeedZones) {
    const int n = GetParam();
    const json scene = levelScene(n);
    ASSERT_FALSE(scene.is_null()) << "level " << n << " is not cooked";
    const json report = play(steps(n, true));
    ASSERT_TRUE(report["completed"].get<bool>()) << "level " << n << ": " << report["error"];
    bool charged = false;
    for (const json& r : report["inspected"]["results"]) {
        const std::string text = r.get<std::string>();
        charged = charged || text == "Stop Sign not Followed" ||
                  text == "Speed Limit 30 Sign not Followed";
    }
    // Careless drives still finish; routes with a stop or a 30 zone must cost.
    if (routeHas(scene, {"stop", "30kmhZone"})) {
        EXPECT_TRUE(charged) << "level " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, scenarioLevels, ::testing::Range(1, kLevels + 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return fmt::format("Level{}", info.param);
                         });

}  // namespace
}  // namespace rr
