// The player's key map: written with the defaults when absent, read back,
// and a broken one reported without losing the player's file.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include "engine/input/KeyMap.h"
#include "engine/ui/ControlButton.h"
#include "tests/engine/input/InputTestSupport.h"

namespace rr::test {
namespace {

using nlohmann::json;

// Checks how KeyMap::load turns a JSON file into bindings and a dead zone. An absent file gives
// the defaults and is written, a good one lays the player's entries over the defaults, and a bad
// one is logged as an error while the defaults stay. The tests look at the returned map and also
// at the text on disk, since load must not change a file that exists. One test goes on to the
// devices, which read the same file when they are created.
class KeyMapTest : public InputTest {};

TEST_F(KeyMapTest, AMissingFileIsWrittenWithTheDefaultsAndReadsBackTheSame) {
    ASSERT_FALSE(std::filesystem::exists(keyMapFile()));
    const KeyMap first = KeyMap::load(keyMapFile());
    ASSERT_TRUE(std::filesystem::exists(keyMapFile()));
    const std::string written = readFile(keyMapFile());
    // Parsed before comparing, so spacing and the order of the names do not matter.
    EXPECT_EQ(json::parse(written), KeyMap::defaults().toJson());
    EXPECT_NE(written.find("\"Escape\""), std::string::npos) << "key names as SDL spells them";

    const KeyMap second = KeyMap::load(keyMapFile());
    EXPECT_EQ(second.toJson(), first.toJson());
    EXPECT_EQ(readFile(keyMapFile()), written) << "an existing file is not rewritten";
    EXPECT_FALSE(logged({"key map"}, LogLevel::Warning));
}

TEST_F(KeyMapTest, ThePlayersBindingsReplaceTheDefaults) {
    // The entries differ in what they leave out: gas gives both lists, right only the
    // controller's, and horn an empty key list. A list that is given replaces the default one and
    // is not added to it, which is why W stops driving below.
    writeFile(keyMapFile(), R"({
        "deadZone": 0.5,
        "actions": {
            "gas": {"keys": ["K", "Keypad 8"], "controller": ["a"]},
            "right": {"controller": ["rightx+"]},
            "horn": {"keys": []}
        }
    })");
    const KeyMap map = KeyMap::load(keyMapFile());
    EXPECT_EQ(map.binding(InputAction::Gas).keys, (std::vector<SDL_Keycode>{SDLK_k, SDLK_KP_8}));
    EXPECT_EQ(map.binding(InputAction::Gas).controller.at(0).name(), "a");
    EXPECT_EQ(map.binding(InputAction::Right).controller.at(0).name(), "rightx+");
    EXPECT_EQ(map.binding(InputAction::Right).keys,
              KeyMap::defaults().binding(InputAction::Right).keys)
        << "a list left out keeps its defaults";
    EXPECT_TRUE(map.binding(InputAction::Horn).keys.empty()) << "an empty list unbinds";
    EXPECT_EQ(map.deadZone(), 0.5f);
    EXPECT_FALSE(logged({"key map"}, LogLevel::Warning));

    // The devices use it: K drives, W no longer does.
    SceneObject& root = makeCanvas();
    auto& gas = box(root, "Gas", {0, 0}, {100, 100}).addComponent<ControlButton>();
    gas.setRole("gas");
    // The devices are created inside this call, so they start with the file written above.
    frameWith(keyEvent(true, SDLK_w));
    EXPECT_FALSE(gas.pressed());
    // W is let go in the same frame, so only K can be what presses the control.
    frameWith(keyEvent(false, SDLK_w), keyEvent(true, SDLK_k));
    EXPECT_TRUE(gas.pressed());
}

TEST_F(KeyMapTest, ABrokenFileIsReportedByEntryAndLeftAsItIs) {
    const KeyMap defaults = KeyMap::defaults();
    // Far past the limit of 100 levels, so the reader has to give up on the depth and not on the
    // missing closing brackets.
    const std::string brackets(100000, '[');
    const struct {
        std::string text;
        const char* entry;   // named in the error
        InputAction action;  // which keeps its defaults
    } cases[] = {
        {R"({"deadZone": 1e999, "actions": {}})", "line 1, column 14: number out of range",
         InputAction::Gas},
        {brackets, "nested deeper than 100 levels", InputAction::Gas},
        {R"({"actions": {"gas\u001b[2J": {"keys": ["Up"]}}})", "unknown action 'gas\\x1b[2J'",
         InputAction::Gas},
        {R"({"actions": {"gas": {"keys": ["Up", "Upp"]}}})",
         "actions.gas.keys[1]: unknown key name 'Upp'", InputAction::Gas},
        {R"({"actions": {"brake": {"keys": "S"}}})", "actions.brake.keys: must be a list",
         InputAction::Brake},
        {R"({"actions": {"left": {"controller": ["leftx"]}}})",
         "actions.left.controller[0]: unknown controller input name 'leftx'", InputAction::Left},
        {R"({"actions": {"honk": {"keys": ["H"]}}})", "actions.honk: unknown action 'honk'",
         InputAction::Horn},
        {R"({"actions": {"gear": ["G"]}})", "actions.gear: must be an object", InputAction::Gear},
        {R"({"deadZone": 2, "actions": {}})", "deadZone: must be a number from 0 to 0.9",
         InputAction::Gas},
        {R"({"actions": {"gas": {"keys": ["Up"],)", "not valid JSON", InputAction::Gas},
        {R"(["Up"])", "must be a JSON object", InputAction::Gas},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 80));
        writeFile(keyMapFile(), c.text);
        // Moves the mark to the present end of the log, so that each case is judged by its own
        // messages.
        logMark_ = Log::get().sequence();
        const KeyMap map = KeyMap::load(keyMapFile());
        EXPECT_TRUE(logged({keyMapFile().string(), c.entry}, LogLevel::Error));
        // With "Up" beside "Upp" the good key is not kept alone: the action has its whole default
        // list.
        EXPECT_EQ(map.binding(c.action).keys, defaults.binding(c.action).keys);
        EXPECT_EQ(map.binding(c.action).controller, defaults.binding(c.action).controller);
        EXPECT_EQ(map.deadZone(), KeyMap::kDefaultDeadZone);
        EXPECT_EQ(readFile(keyMapFile()), c.text) << "the player's file is never overwritten";
    }
}

TEST_F(KeyMapTest, AKeyMapThatIsNoFileGivesTheDefaultsAtOnce) {
    // A FIFO with no writer would block a plain read for ever.
    std::filesystem::create_directories(keyMapFile().parent_path());
    // Mode 0600 lets this process open it, so load has to refuse it for its type and not for its
    // permissions.
    ASSERT_EQ(::mkfifo(keyMapFile().c_str(), 0600), 0);
    logMark_ = Log::get().sequence();
    const KeyMap map = KeyMap::load(keyMapFile());
    EXPECT_TRUE(logged({keyMapFile().string(), "not a regular file"}, LogLevel::Error));
    EXPECT_EQ(map.binding(InputAction::Gas).keys,
              KeyMap::defaults().binding(InputAction::Gas).keys);
}

// A stick axis needs a sign, since each half is an input of its own. A trigger travels one way
// only, so "+" is accepted and "-" is not.
TEST_F(KeyMapTest, ControllerInputNamesRoundTrip) {
    const struct {
        const char* name;
        bool valid;
    } cases[] = {{"a", true},
                 {"start", true},
                 {"leftshoulder", true},
                 {"dpleft", true},
                 {"righttrigger", true},
                 {"righttrigger+", true},
                 {"leftx-", true},
                 {"righty+", true},
                 {"leftx", false},
                 {"righttrigger-", false},
                 {"select", false},
                 {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto in = ControllerInput::parse(c.name);
        ASSERT_EQ(in.has_value(), c.valid);
        if (in) {
            // Parsed again rather than compared as text, because one input can be spelt in two
            // ways, as righttrigger and righttrigger+.
            EXPECT_EQ(ControllerInput::parse(in->name()), in);
        }
    }
}

}  // namespace
}  // namespace rr::test
