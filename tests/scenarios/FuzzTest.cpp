// Seeded mutants of what players and testers hand the game: scenario scripts,
// device profiles and key maps. Whatever a mutant holds, the game must answer
// with a clear error (scripts: in their report), never crash, hang or lose the
// report. The seed is in each case's name, so a failure comes back the same.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "ScenarioFixture.h"
#include "engine/core/JsonRead.h"
#include "engine/input/KeyMap.h"
#include "engine/platform/DeviceProfile.h"

namespace rr::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Scripts on the small Yard content that reach every built-in step kind.
const char* const kScripts[] = {
    R"({"steps": [{"do": "setStore", "values": {"TotalPoints": 500, "vehicle0": 1}},
                  {"do": "advance", "frames": 3},
                  {"do": "expect", "store": "TotalPoints", "equals": 500},
                  {"do": "snapshot", "name": "after", "store": true, "log": true}]})",
    R"({"scene": "Yard", "steps": [
        {"do": "waitUntil", "active": "Street/Lamp", "timeout": 0.5},
        {"do": "inspect", "values": {"beats": "Director#DemoDirector.beats", "lamp": "Street/Lamp"}},
        {"do": "set", "target": "Street/Post#Spinner.speed", "value": 90},
        {"do": "call", "target": "Director#DemoDirector.Beat"},
        {"do": "advance", "seconds": 0.1},
        {"do": "expect", "field": "Street/Post#Spinner.speed", "equals": 90, "tolerance": 0.5}]})",
    R"({"steps": [{"do": "loadScene", "scene": "Annex", "additive": true},
                  {"do": "waitUntil", "sceneLoaded": "Annex", "timeout": 1},
                  {"do": "loadScene", "scene": 0, "now": true,
                   "set": {"Street/Post#Spinner.speed": 5}},
                  {"do": "expect", "inactive": "Street/Nothing"}]})",
    R"({"steps": [{"do": "setNetwork", "reachability": "none"},
                  {"do": "setDeviceScreen", "width": 1280, "height": 720},
                  {"do": "setScreenSize", "width": 1280, "height": 720},
                  {"do": "tap", "target": "Panel", "frames": 1},
                  {"do": "inspectDevice", "name": "device"},
                  {"do": "advance", "frames": 2}]})",
    R"({"scene": "Yard", "steps": [
        {"do": "press", "target": "Panel"}, {"do": "release", "target": "Panel"},
        {"do": "drag", "from": [100, 100], "to": [300, 120], "frames": 3, "release": true},
        {"do": "hold", "target": "Street/Post#Spinner", "value": 0.5, "frames": 2},
        {"do": "releaseHold", "target": "Street/Post#Spinner"},
        {"do": "expectDevice", "network": "wifi"},
        {"do": "autopilot", "on": false},
        {"do": "judgeView", "on": false}]})",
};

// Values that have broken readers before.
json hostileValue(std::mt19937& rng) {
    // The two large integers lie one past each end of a 32-bit int, 1e308 fits a double but
    // overflows a float, and 1e-300 becomes zero as a float. Strings such as "#." have the shape
    // of an object#component.field path with its parts left empty.
    static const json kValues[] = {
        nullptr,
        true,
        -1,
        0,
        3,
        1.5,
        2147483648LL,
        -2147483649LL,
        1e308,
        -1e308,
        1e-300,
        "",
        "Street/Lamp",
        "#.",
        "Street/Post#Spinner.",
        "Yard/[99]#X.y",
        "\n\x1b[2J",
        json::array(),
        json::object(),
        json::array({1, 2}),
        json::array({1e308, 0, 0}),
        json::object({{"do", "advance"}}),
        json::object({{"quat", json::array({0, 0, 0, 0})}}),
    };
    // The standard fixes what mt19937 returns but not what its distributions return, so a plain
    // modulo keeps a seed's picks the same across standard libraries.
    return kValues[rng() % std::size(kValues)];
}

// Every node of a document, by pointer, so one can be picked at random.
void nodes(json& j, std::vector<json*>& out) {
    // The root goes in first, so the list is never empty and a modulo by its size is valid. The
    // pointers hold only until the document is next changed.
    out.push_back(&j);
    if (j.is_structured())
        for (auto& e : j) nodes(e, out);
}

// Works in two stages: one to three edits on the parsed tree, which leave valid JSON with the
// wrong content, then possible damage to the dumped text, which may leave no JSON at all. The base
// must itself parse, since nothing here catches a parse error.
std::string mutate(const std::string& base, std::mt19937& rng) {
    json doc = json::parse(base);
    const int edits = 1 + static_cast<int>(rng() % 3);
    for (int i = 0; i < edits; ++i) {
        // Collected again for each edit, because the edit before may have freed or moved the nodes
        // that the old pointers named.
        std::vector<json*> all;
        nodes(doc, all);
        json& at = *all[rng() % all.size()];
        switch (rng() % 4) {
            case 0:
                at = hostileValue(rng);
                break;
            case 1:  // drop a key or an element
                // Scalars and empty containers are left as they are; the empty check also keeps
                // the modulo from dividing by zero.
                if (at.is_object() && !at.empty())
                    at.erase(std::next(at.begin(), rng() % at.size()));
                else if (at.is_array() && !at.empty())
                    at.erase(rng() % at.size());
                break;
            case 2:  // a key of another step
                // C++17 evaluates the right side of an assignment first, so the value is drawn
                // before the key. Splitting this the other way round would change what a seed
                // produces.
                if (at.is_object()) at[std::string(1, 'a' + rng() % 26)] = hostileValue(rng);
                break;
            default: {  // nest it deeper than readers take
                // Each pass puts the value in a new one-element array, so 5 becomes [5], then
                // [[5]], down to 120 levels. Edits can stack: three of these on the root give 360.
                json deep = at;
                for (int d = 0; d < 120; ++d) deep = json::array({deep});
                at = deep;
            }
        }
    }
    // Stray bytes have to come after this call, as dump throws on strings that are not valid
    // UTF-8.
    std::string text = doc.dump();
    // And damage to the text itself: cut short, stray bytes, numbers no double holds.
    switch (rng() % 5) {
        case 0:
            text.resize(rng() % (text.size() + 1));
            break;
        case 1:
            text.insert(rng() % (text.size() + 1), std::string(1, static_cast<char>(rng() % 256)));
            break;
        case 2:
            // In the first script, if no edit touched it, the digit found is the 5 of 500, which
            // gives 1e99900. The digit may also sit in a key or a string, where the text stays
            // valid JSON.
            if (size_t d = text.find_first_of("0123456789"); d != std::string::npos)
                text.replace(d, 1, "1e999");
            break;
        // Rolls 3 and 4 land here, so about two in five mutants keep only their tree edits and
        // test the code behind the parser.
        default:
            break;
    }
    return text;
}

constexpr int kScriptShards = 8;
constexpr int kScriptsPerShard = 50;

class ScriptFuzz : public ScenarioFixture, public testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        ScenarioFixture::SetUp();
        configure = [](GameOptions& o) { o.content = fs::path(RR_SCENARIO_DATA_DIR) / "content"; };
    }
};

// Each mutant must either run to its end with a null error or throw ScriptError with a report. Any
// other exception leaves the body, fails the case and skips the mutants still to come.
TEST_P(ScriptFuzz, EveryMutantEndsWithItsReport) {
    std::mt19937 rng(static_cast<unsigned>(1000 + GetParam()));
    for (int i = 0; i < kScriptsPerShard; ++i) {
        const std::string text = mutate(kScripts[rng() % std::size(kScripts)], rng);
        SCOPED_TRACE("mutant " + std::to_string(i) + " of seed " +
                     std::to_string(1000 + GetParam()) + ": " + textExcerpt(text, 400));
        const fs::path file = dir_ / "mutant.json";
        // The temporary stream closes at the end of this statement, so the whole text is written
        // before runScript opens the file. Binary mode keeps stray bytes unchanged.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        json report;
        try {
            report = runScript(game(), file);
            EXPECT_TRUE(report["error"].is_null());
        } catch (const ScriptError& e) {
            report = e.report();
            ASSERT_TRUE(report["error"].is_string());
            EXPECT_FALSE(report["error"].get<std::string>().empty());
        }
        EXPECT_EQ(report["script"], file.string());
        // The report goes out whatever bytes it quotes.
        EXPECT_NO_THROW(report.dump(2, ' ', false, json::error_handler_t::replace));
        stop();  // each mutant starts a game afresh, as a run of the program would
    }
}

// The range excludes its end, so the parameters are 0 to 7 and the seeds 1000 to 1007, 400 mutants
// in all.
INSTANTIATE_TEST_SUITE_P(Seeds, ScriptFuzz, testing::Range(0, kScriptShards));

TEST(DeviceProfileFuzz, EveryMutantIsAProfileOrAClearError) {
    std::vector<std::string> bases;
    for (const auto& entry : fs::directory_iterator(fs::path(RR_TEST_CONTENT_DIR) / "devices")) {
        std::ifstream in(entry.path());
        bases.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_FALSE(bases.empty());
    std::mt19937 rng(2026);
    for (int i = 0; i < 300; ++i) {
        const std::string text = mutate(bases[rng() % bases.size()], rng);
        SCOPED_TRACE("mutant " + std::to_string(i) + ": " + textExcerpt(text, 400));
        try {
            DeviceProfile p = DeviceProfile::parse(text, "mutant.json");
            // The type matters: where char is signed, a UTF-8 byte such as 0xC3 would be negative
            // and fail the comparison.
            for (unsigned char c : p.name) EXPECT_GE(c, 0x20) << "a control character got through";
        } catch (const DeviceProfileError& e) {
            EXPECT_THAT(e.what(), testing::StartsWith("device profile mutant.json: "));
            EXPECT_LT(std::string(e.what()).size(), 400u);
        }
    }
}

TEST(KeyMapFuzz, EveryMutantLoadsWithTheDefaultsWhereItIsWrong) {
    const fs::path dir =
        fs::path(testing::TempDir()) / ("rr_keymap_fuzz_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "keymap.json";
    const std::string base = KeyMap::defaults().toJson().dump();
    std::mt19937 rng(7);
    for (int i = 0; i < 300; ++i) {
        const std::string text = mutate(base, rng);
        SCOPED_TRACE("mutant " + std::to_string(i) + ": " + textExcerpt(text, 400));
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        // Taken before the load, so that the check below reads only what was logged from this
        // mutant on.
        const uint64_t mark = Log::get().sequence();
        KeyMap map = KeyMap::defaults();
        ASSERT_NO_THROW(map = KeyMap::load(file));
        for (const LogLine& l : Log::get().linesSince(mark)) {
            if (l.level >= LogLevel::Warning) {
                EXPECT_THAT(l.text, testing::StartsWith("key map " + file.string()));
            }
        }
        // NaN fails both comparisons, so these two checks rule it out along with values outside 0
        // to 0.9.
        EXPECT_GE(map.deadZone(), 0.0f);
        EXPECT_LE(map.deadZone(), 0.9f);
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace rr::test
