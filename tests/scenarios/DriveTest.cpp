// The drive demo scene driven round its loop by a script, and the drive
// steps' answers to scripts that ask for what is not there.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ScenarioFixture.h"

#include <cmath>
#include <filesystem>
#include <memory>

#include "app/Game.h"
#include "app/ScriptRunner.h"
#include "app/steps/DriveSteps.h"
#include "engine/input/PressControl.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/vehicle/VehicleTypes.h"

namespace rr {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::HasSubstr;

const fs::path kScripts = fs::path(RR_SCENARIO_DATA_DIR) / "scripts";

// A control of another kind, as on-screen buttons are.
struct PedalControl : PressControl {
    // Takes over PressControl's described fields, which is how a script can read "value" on a
    // PedalControl that declares nothing itself.
    static void describe(TypeBuilder<PedalControl>& t) { t.inherit<PressControl>(); }
};

class scenarioDrive : public test::ScenarioFixture {
protected:
    // The pedal type is registered before this fixture first asks for the game. SetUp runs for
    // each test, so tests sharing a process add the same name again.
    void SetUp() override {
        ScenarioFixture::SetUp();
        TypeRegistry::global().add<PedalControl>("PedalControl");
        game();
    }
    // Loads the drive scene first unless told to go on in the one loaded.
    json run(const std::string& steps, bool loadScene = true) {
        return play(steps, loadScene ? "DemoDrive" : "");
    }
    // Hides the base's two-argument version, hence the qualified call. It loads DemoDrive for each
    // script, so a case cannot build on the state an earlier one left.
    std::string errorOf(const std::string& steps) {
        return ScenarioFixture::errorOf(steps, "DemoDrive");
    }
};

// Judges the lap from the samples the script recorded as "lap" and from the counts it inspected.
// The extremes show that the car went round, the first and last samples that it came back and
// stopped.
TEST_F(scenarioDrive, TheLoopScriptDrivesOneLapThroughTheZone) {
    const json report = runScript(game(), kScripts / "drive_loop.json");
    ASSERT_TRUE(report["completed"].get<bool>()) << report["error"];
    const json& lap = report["recordings"]["lap"];
    // Enough samples for the extremes to mean something, and a guarantee that front() and back()
    // below are not called on an empty array.
    ASSERT_GT(lap.size(), 50u);

    // The extremes start far outside the scene, so the first sample replaces them all.
    float fastest = 0.0f, minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f;
    for (const json& s : lap) {
        const float speed = s["speed"].get<float>();
        fastest = std::max(fastest, speed);
        // The dashboard shows whole numbers without a sign: a speed of -12.6 must read 13, and a
        // half such as 12.5 rounds up to 13.
        EXPECT_EQ(s["dashboard"].get<int>(), static_cast<int>(std::lround(std::abs(speed))));
        const float x = s["car"][0].get<float>(), z = s["car"][2].get<float>();
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minZ = std::min(minZ, z);
        maxZ = std::max(maxZ, z);
        EXPECT_NEAR(s["car"][1].get<float>(), 0.0f, 0.2f);  // on its wheels all the way
    }
    // Round the island (10 x 40 at the origin): both straights and both ends.
    EXPECT_GT(fastest, 25.0f);
    // The island reaches 5 from the origin in x and 20 in z, so each of these four bounds lies 5
    // beyond one of its sides.
    EXPECT_LT(minX, -10.0f);
    EXPECT_GT(maxX, 10.0f);
    EXPECT_LT(minZ, -25.0f);
    EXPECT_GT(maxZ, 25.0f);
    const json& start = lap.front()["car"];
    const json& end = lap.back()["car"];
    // Measured on the ground, in x and z only. A car that never moved would pass this too, so it
    // counts only together with the extremes above.
    EXPECT_LT(std::hypot(end[0].get<float>() - start[0].get<float>(),
                         end[2].get<float>() - start[2].get<float>()),
              6.0f);
    EXPECT_NEAR(lap.back()["speed"].get<float>(), 0.0f, 0.5f);
    // Through the zone once: each of the car's two colliders (body, cabin)
    // enters and leaves it; the island was never touched.
    const json& seen = report["inspected"];
    // A second pass through the zone would make this 4. Equal enters and exits also mean the car
    // did not end the lap inside it.
    EXPECT_EQ(seen["zoneEnters"], 2);
    EXPECT_EQ(seen["zoneExits"], 2);
    EXPECT_EQ(seen["islandHits"], 0);
}

// Gas is a ControlButton but is addressed here as a PressControl. Its hold names 60 frames and is
// over when the step ends, while the brake's names none and lasts until releaseHold.
TEST_F(scenarioDrive, HoldFindsControlsByTheirBaseTypeAndReleasesAfterItsTime) {
    json report = run(R"([
        {"do": "hold", "target": "Controls/Gas#PressControl", "value": 0.5, "frames": 60},
        {"do": "inspect", "values": {"heldGas": "Controls/Gas#ControlButton.pressed"}},
        {"do": "hold", "target": "Controls/Brake"},
        {"do": "inspect", "values": {"brake": "Controls/Brake#ControlButton.value"}},
        {"do": "releaseHold", "target": "Controls/Brake"},
        {"do": "inspect", "values": {"speed": "Car#CarController.speed"}}
    ])");
    EXPECT_EQ(report["inspected"]["heldGas"], false);
    // No "value" was given for the brake, so this is the default: fully pressed.
    EXPECT_EQ(report["inspected"]["brake"], 1.0);
    EXPECT_GT(report["inspected"]["speed"].get<float>(), 5.0f);  // half gas for a second

    // A control of a kind of its own is a PressControl too.
    SceneObject& pedal = game().world().createObject("Pedal");
    pedal.addComponent<PedalControl>();
    // Played in the loaded scene, since the pedal was created there by hand. The first step names
    // no component and leaves it to hold to find the control on the object.
    report = run(R"([
        {"do": "hold", "target": "Controls/Gas", "frames": 1},
        {"do": "hold", "target": "Pedal#PedalControl", "value": -0.25},
        {"do": "inspect", "values": {"pedal": "Pedal#PedalControl.value"}}
    ])",
                 false);
    // Exact comparison works because -0.25 has an exact binary form, in float as in double; a
    // value such as -0.3 would need a tolerance.
    EXPECT_EQ(report["inspected"]["pedal"], -0.25);
}

// Both steps write to "still", and the second series follows the first: 4 samples (frames 0, 10,
// 20, 25) and then 3 (frames 0, 1, 2), as "every" defaults to each frame.
TEST_F(scenarioDrive, RecordSamplesEveryNFramesAndAppendsToTheSameName) {
    const json report = run(R"([
        {"do": "record", "name": "still", "every": 10, "frames": 25,
         "values": {"gear": "Car#CarController.gear"}, "positions": {"car": "Car"}},
        {"do": "record", "name": "still", "frames": 2, "positions": {"car": "Car"}}
    ])");
    const json& series = report["recordings"]["still"];
    // The first at the start, then frames 10, 20 and the last (25); then 3 more.
    ASSERT_EQ(series.size(), 7u);
    // Differences are compared, so the test does not depend on the frame number at which recording
    // began.
    EXPECT_EQ(series[1]["frame"].get<int64_t>() - series[0]["frame"].get<int64_t>(), 10);
    EXPECT_EQ(series[3]["frame"].get<int64_t>() - series[0]["frame"].get<int64_t>(), 25);
    EXPECT_EQ(series[0]["gear"], 1);
    EXPECT_EQ(series[0]["car"].size(), 3u);
    // Sample 6 comes from the second step, which asked for no gear: a sample holds only what its
    // own step records, even under a shared name.
    EXPECT_FALSE(series[6].contains("gear"));
}

TEST_F(scenarioDrive, StepsSayWhatIsWrong) {
    // A single step without the array brackets, which the loop adds; the messages that name a step
    // therefore say step 0.
    struct Case {
        const char* step;
        const char* message;
    };
    // The first two cases differ in kind: Controls/Gas has no Dashboard at all, while Car has one
    // that cannot be held. The last shows that a field open to inspect and record, such as speed,
    // may still refuse a set.
    const Case cases[] = {
        {R"({"do": "hold", "target": "Controls/Gas#Dashboard"})",
         "step 0 (hold): 'Controls/Gas' has no Dashboard (it has: RectTransform, Image, ControlButton)"},
        {R"({"do": "hold", "target": "Car#Dashboard"})",
         "step 0 (hold): Dashboard on 'Car' is not a press-state control"},
        {R"({"do": "hold", "target": "Controls/Nothing"})", "'Controls' has no child 'Nothing'"},
        {R"({"do": "hold", "target": "Controls/Gas#Throttle"})",
         "no component type 'Throttle' is registered"},
        {R"({"do": "hold", "target": "Controls/Gas", "value": 2})",
         "\"value\" must be a number from -1 to 1, not 2"},
        {R"({"do": "hold", "target": "Controls/Gas", "frames": 2, "seconds": 1})",
         "takes \"frames\" or \"seconds\", not both"},
        {R"({"do": "releaseHold", "target": "Controls/Gas"})", "'Controls/Gas' is not held"},
        {R"({"do": "record", "name": "r", "values": {"s": "Car#CarController.speed"}})",
         "needs \"frames\" or \"seconds\""},
        {R"({"do": "record", "name": "r", "frames": 1, "values": {"s": "Car#CarController.sped"}})",
         "CarController has no field 'sped'"},
        {R"({"do": "record", "name": "r", "frames": 1, "positions": {"time": "Car"}})",
         "'time' is recorded anyway"},
        {R"({"do": "record", "name": "r", "frames": 1})", "needs \"values\" or \"positions\""},
        {R"({"do": "set", "target": "Car#CarController.speed", "value": 50})",
         "speed is read-only"},
    };
    for (const Case& c : cases)
        EXPECT_THAT(errorOf(std::string("[") + c.step + "]"), HasSubstr(c.message)) << c.step;
}

}  // namespace
}  // namespace rr
