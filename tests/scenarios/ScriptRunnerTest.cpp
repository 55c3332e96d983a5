// The scenario script runner, driven in-process against the small Yard
// content (tests/scenarios/data/content), plus two runs of the real program.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/Game.h"
#include "app/ScriptRunner.h"
#include "engine/core/Log.h"
#include "game/demo/DemoComponents.h"

namespace rr {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

// Both paths below the data folder hang off this root: "content" is the content the in-process
// games load, and "scripts" holds the demo tour given to the real program.
const fs::path kData = RR_SCENARIO_DATA_DIR;

// A field of each kind the comparison treats differently.
struct ScriptProbe : Component {
    // The starting values matter to tests that leave them alone. The quaternion lists w first, so
    // {1, 0, 0, 0} is no rotation.
    glm::vec3 position{0.0f};
    Color colour = Color::white();
    glm::quat rotation{1, 0, 0, 0};
    std::vector<float> weights;
    std::string label;
    bool on = false;
    int32_t count = 0;
    void Reset() { count = 0; }
    void Add(int n) { count += n; }
    void Fail() { throw std::runtime_error("probe failed"); }
    // The order of registration is part of what is tested: the bad-script table expects the fields
    // listed as "position, colour, rotation, weights, label, on, count" and the operations as
    // "Reset(), Add(int), Fail()". Adding, renaming or reordering an entry means changing those
    // messages too.
    static void describe(TypeBuilder<ScriptProbe>& t) {
        t.field("position", &ScriptProbe::position)
            .field("colour", &ScriptProbe::colour)
            .field("rotation", &ScriptProbe::rotation)
            .field("weights", &ScriptProbe::weights)
            .field("label", &ScriptProbe::label)
            .field("on", &ScriptProbe::on)
            .field("count", &ScriptProbe::count);
        // One operation of each shape a call step must handle: no argument, an int argument, and
        // one that throws, so that the exception's text can be looked for in the script error.
        t.op("Reset", &ScriptProbe::Reset)
            .op("Add", &ScriptProbe::Add)
            .op("Fail", &ScriptProbe::Fail);
    }
};

// A parameterised test has a slash in its name, as in "StopsNamingTheStepAndTheFault/NoSteps".
// Left in, it would make a nested folder, and removing dir_ would leave the outer one behind; as
// an underscore it stays a single folder name.
std::string testName() {
    std::string n = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : n)
        if (c == '/') c = '_';
    return n;
}

// Gives an empty string for a file that cannot be opened as well as for an empty one, so a caller
// that must tell them apart has to check that the file exists.
std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces whatever the file held. Binary mode writes the line breaks exactly as given, and the
// stream closes on return, so the text is on disk before a script or a game opens it.
void writeFile(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// The frame stamped on the first log line of the report containing `text`, or -1.
int64_t frameOfLine(const json& report, const std::string& text) {
    // Lines are taken in log order, so a text that occurs several times gives its earliest frame.
    // Start-up lines carry frame 0, which is why callers looking for something that happened
    // during play ask for more than 0; that also rules out the -1 of a missing line.
    for (const auto& l : report["log"])
        if (l["text"].get<std::string>().find(text) != std::string::npos) return l["frame"];
    return -1;
}

// Takes the list of lines and not the whole report, so the same check serves the report's log and
// the log kept inside one snapshot.
bool logHas(const json& lines, const std::string& text) {
    for (const auto& l : lines)
        if (l["text"].get<std::string>().find(text) != std::string::npos) return true;
    return false;
}

// Suite names start with "scenario" so that `ctest -R scenario` picks them.
class scenarioScript : public ::testing::Test {
protected:
    // The type registry is shared by the whole process while this runs for each test, so the same
    // name is added again and again when several tests share a process. The folder is emptied
    // first because a run that was cut short may have left its store there, and tests count on
    // starting without saved values.
    void SetUp() override {
        TypeRegistry::global().add<ScriptProbe>("ScriptProbe");
        dir_ = fs::path(::testing::TempDir()) / ("rr_script_" + testName());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    // The game goes before the folder, because its store file lives in there.
    void TearDown() override {
        game_.reset();
        fs::remove_all(dir_);
    }

    // One path for three users: the in-process game, tests that open the store directly, and the
    // real program's --store argument.
    fs::path storePath() const { return dir_ / "store.db"; }
    // Built on first use and not in SetUp, so a test can put its own file at storePath() before
    // the game opens it. The game is constructed but not started: runScript starts it, or the test
    // does when it needs the world beforehand.
    Game& game() {
        if (!game_) {
            GameOptions o;
            o.content = kData / "content";
            o.store = storePath();
            game_ = std::make_unique<Game>(o, RR_ROADRULES_EXE);
        }
        return *game_;
    }
    // A new game on the same store file.
    void restart() { game_.reset(); }

    // The text is parsed here, before the runner sees it, so invalid JSON would throw a parse
    // error and not a ScriptError. Tests of invalid JSON therefore go through files. "inline" is
    // the name the report gives as its script.
    json run(const std::string& script) { return runScript(game(), json::parse(script), "inline"); }
    // The error the script stops with (its report in `report` when asked).
    std::string errorOf(const std::string& script, json* report = nullptr) {
        // Only a ScriptError counts as the expected end; any other exception leaves this function
        // and fails the test. If the script runs through, the failure is recorded, the result is
        // empty and `report` keeps its old value.
        try {
            run(script);
        } catch (const ScriptError& e) {
            // A failed script returns nothing, so its report travels on the exception and is
            // copied out here before the exception is gone.
            if (report) *report = e.report();
            return e.what();
        }
        ADD_FAILURE() << "the script ran through: " << script;
        return "";
    }
    // A started game with a root "Probe" carrying a ScriptProbe.
    ScriptProbe& addProbe() {
        // The start comes first so that the first scene is up and the probe joins a running world.
        // Scripts run afterwards on this same game find it at the path "Probe". The reference
        // lasts until restart() or the end of the test.
        game().start();
        return game().world().createObject("Probe").addComponent<ScriptProbe>();
    }
    // Looks among inactive objects too. The result of the search is used unchecked, so call this
    // only while the Yard scene is loaded: replacing it with Annex takes the Director away.
    DemoDirector& director() {
        return *game().world().find("Director", true)->getComponent<DemoDirector>();
    }

    fs::path dir_;
    std::unique_ptr<Game> game_;
};

TEST_F(scenarioScript, ReportDescribesTheRun) {
    // Logged before the script begins, so that the check further down can show that the report's
    // log starts with the run and not with the process.
    logInfo("written before the run");
    json r = run(R"({"comment": "starts the unstarted game in the first scene",
        "steps": [
          {"do": "setStore", "values": {"TotalPoints": 500}, "comment": "a note"},
          {"do": "advance", "frames": 3}
        ]})");

    EXPECT_EQ(r["script"], "inline");
    EXPECT_EQ(r["completed"], true);
    EXPECT_TRUE(r["error"].is_null());
    EXPECT_TRUE(r["failedStep"].is_null());
    EXPECT_EQ(r["stepsRun"], 2);
    // Only the advance step runs frames; setStore takes none. At 60 frames a second the three
    // frames give 3 / 60 = 0.05 s, and scaled and unscaled time agree because the time scale was
    // left alone.
    EXPECT_EQ(r["frames"], 3);
    EXPECT_EQ(r["frameCount"], 3);
    EXPECT_NEAR(r["time"].get<double>(), 3.0 / 60, 1e-6);
    EXPECT_NEAR(r["unscaledTime"].get<double>(), 3.0 / 60, 1e-6);
    EXPECT_EQ(r["scenes"], json::array({"Yard"}));
    EXPECT_EQ(r["store"], json({{"TotalPoints", 500}}));
    EXPECT_TRUE(r["storeKeptAside"].is_null());
    EXPECT_EQ(r["inspected"], json::object());
    EXPECT_EQ(r["snapshots"], json::array());
    EXPECT_EQ(r["analytics"], json::array());

    // Only lines written during the run, the start-up included.
    EXPECT_FALSE(logHas(r["log"], "written before the run"));
    ASSERT_TRUE(logHas(r["log"], "scene 'Yard' loaded"));
    // The game was not started yet, so its start-up belongs to the run, and its first line is
    // stamped with frame 0, before any frame has run.
    const json& first = r["log"][0];
    EXPECT_EQ(first["level"], "info");
    EXPECT_EQ(first["frame"], 0);
}

TEST_F(scenarioScript, SetStoreWritesDurablyAndAllOrNothing) {
    // Low and High are the two ends of the 32-bit range, so both must be accepted and come back
    // unchanged.
    run(R"({"steps": [{"do": "setStore",
        "values": {"TotalPoints": 500, "vehicle3bodycolor": 2, "Low": -2147483648, "High": 2147483647}}]})");
    // "Fresh" is a good value that comes before the bad 2.5, both as written and in the sorted
    // order of a JSON object. Writing values while checking them would leave it in the store; the
    // whole step has to be checked first.
    EXPECT_THAT(
        errorOf(R"({"steps": [{"do": "setStore", "values": {"Fresh": 1, "TotalPoints": 2.5}}]})"),
        HasSubstr("step 0 (setStore): 'TotalPoints' must be a 32-bit integer"));

    // The game is destroyed before the file is opened a second time, so the values read below come
    // from disk and not from the game's memory.
    restart();
    auto store = Store::open(storePath());
    EXPECT_EQ(store->getInt("TotalPoints"), 500);
    EXPECT_EQ(store->getInt("vehicle3bodycolor"), 2);
    // Spelled this way because 2147483648 does not fit an int: a plain -2147483648 would take a
    // wider type, while this expression stays an int.
    EXPECT_EQ(store->getInt("Low"), -2147483647 - 1);
    EXPECT_EQ(store->getInt("High"), 2147483647);
    EXPECT_FALSE(store->hasKey("Fresh")) << "a bad value in the step must write nothing";
}

// Seconds become frames at 60 a second, rounded up: 0.01 s is 0.6 of a frame and runs 1, 0.5 s
// runs 30 and 2 s runs 120. Zero frames or seconds is allowed and runs nothing.
TEST_F(scenarioScript, AdvanceRunsFramesOrUnscaledSecondsRoundedUp) {
    const std::vector<std::pair<std::string, int>> cases = {
        {R"({"frames": 0})", 0},     {R"({"frames": 7})", 7},     {R"({"seconds": 0})", 0},
        {R"({"seconds": 0.01})", 1}, {R"({"seconds": 0.5})", 30}, {R"({"seconds": 2})", 120},
    };
    // All cases share one game, so the count in each report must start from zero for each script
    // and not add up over the game's life.
    for (const auto& [args, frames] : cases) {
        SCOPED_TRACE(args);
        json step = json::parse(args);
        step["do"] = "advance";
        // The inner braces make a list holding this single step, which is the form "steps" needs.
        json r = runScript(game(), json{{"steps", {step}}}, "inline");
        EXPECT_EQ(r["frames"], frames);
    }

    // Seconds are real time: a slowed game still runs 60 frames for 1 s.
    restart();
    game().start();
    game().world().setTimeScale(0.5f);
    json r = run(R"({"steps": [{"do": "advance", "seconds": 1}]})");
    EXPECT_EQ(r["frames"], 60);
    // 60 frames of 1/60 s make one real second, and at half speed the game's own clock moves 60 ×
    // 1/60 × 0.5 = 0.5 s.
    EXPECT_NEAR(r["unscaledTime"].get<double>(), 1.0, 1e-6);
    EXPECT_NEAR(r["time"].get<double>(), 0.5, 1e-6);
}

TEST_F(scenarioScript, LoadSceneReplacesAtTheNextFrameAddsOrLoadsNow) {
    struct Case {
        const char* script;
        std::vector<std::string> scenes;
    };
    // Each script checks from inside what is loaded at that moment, and the scene names are
    // compared again after the script ends. A scene may be given by name or by build index, as
    // with 1 for Annex.
    const Case cases[] = {
        // Replace: the old scene is still there until the next frame.
        {R"({"steps": [{"do": "loadScene", "scene": "Annex"},
                       {"do": "expect", "active": "Director"},
                       {"do": "advance", "frames": 1},
                       {"do": "expect", "active": "Shed"}]})",
         {"Annex"}},
        {R"({"steps": [{"do": "loadScene", "scene": 1, "now": true},
                       {"do": "expect", "active": "Shed"}]})",
         {"Annex"}},
        {R"({"steps": [{"do": "loadScene", "scene": "Annex", "additive": true},
                       {"do": "advance", "frames": 1},
                       {"do": "expect", "active": "Shed"},
                       {"do": "expect", "active": "Director"}]})",
         {"Yard", "Annex"}},
        // The script may say where to start.
        {R"({"scene": "Annex", "steps": [{"do": "expect", "active": "Shed"}]})", {"Annex"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // Every case needs a game that has not started, both to begin from the first scene and to
        // let the last script choose its own starting scene.
        restart();
        json r = run(c.script);
        EXPECT_EQ(r["scenes"], json(c.scenes));
        // When Annex is alone, nothing of Yard may remain, so inactive objects are searched too.
        // The additive case keeps the Director and is left out here.
        if (c.scenes == std::vector<std::string>{"Annex"}) {
            EXPECT_EQ(game().world().find("Director", true), nullptr);
        }
    }
}

TEST_F(scenarioScript, LoadSceneSetsFieldsBeforeTheSceneStarts) {
    // The logger says its label at start: the set value is already there.
    for (const char* how : {R"("additive": true)", R"("now": true)", R"("additive": false)"}) {
        SCOPED_TRACE(how);
        restart();
        // Two frames are enough for all three ways: "now" loads within the step itself, while the
        // other two load during the first frame. The final expect shows that the value also
        // outlives the start of the scene.
        const json r =
            run(std::string(R"({"steps": [{"do": "loadScene", "scene": "Annex", )") + how +
                R"(, "set": {"Shed#LifecycleLogger.label": "moved shed"}},
                       {"do": "advance", "frames": 2},
                       {"do": "expect", "field": "Shed#LifecycleLogger.label", "equals": "moved shed"}]})");
        EXPECT_TRUE(r["completed"]) << r["error"];
        EXPECT_THAT(r["log"].dump(), HasSubstr("demo: moved shed start"));
        EXPECT_THAT(r["log"].dump(), Not(HasSubstr("demo: shed start")));
    }
    // A target the scene does not have fails the script when the scene loads.
    restart();
    // The target is well formed, so the load step passes; whether the field exists is found out
    // when Annex is built, one step later. That is why the failure is charged to step 1, the
    // advance, and why the message has to name the scene.
    json r;
    EXPECT_THAT(errorOf(R"({"steps": [{"do": "loadScene", "scene": "Annex",
                                       "set": {"Shed#LifecycleLogger.nothing": 1}},
                                      {"do": "advance", "frames": 3}]})",
                        &r),
                AllOf(HasSubstr("when 'Annex' loaded"), HasSubstr("nothing")));
    EXPECT_EQ(r["failedStep"], 1);
    // Malformed targets fail the step itself, before anything loads.
    restart();
    // "Shed" names an object but no component or field, which can be seen without loading
    // anything. The step itself fails as number 0 and Yard is still the loaded scene.
    EXPECT_THAT(
        errorOf(R"({"steps": [{"do": "loadScene", "scene": "Annex", "set": {"Shed": 1}}]})", &r),
        HasSubstr("Shed"));
    EXPECT_EQ(r["failedStep"], 0);
    EXPECT_EQ(r["scenes"], json({"Yard"}));
}

TEST_F(scenarioScript, WaitUntilReturnsAtTheFrameTheConditionHolds) {
    struct Case {
        const char* steps;
        const char* line;  // the log line of the frame it should stop at (null: `frames`)
        int frames;
    };
    // Cases with a log line check the exact frame of an event; the others check how many frames
    // the wait took. A condition that already holds takes none, and an additive load takes one.
    // Without a tolerance, 0.50004 still matches a field of 0.5; with a tolerance of 0.2, so does
    // 0.6.
    const Case cases[] = {
        {R"([{"do": "waitUntil", "inactive": "Street/Lamp"}])", "switching 'Lamp' off", 0},
        {R"([{"do": "waitUntil", "inactive": "Street/Lamp"},
             {"do": "waitUntil", "active": "Street/Lamp", "timeout": 3}])",
         "switching 'Lamp' on again", 0},
        {R"([{"do": "waitUntil", "field": "Director#DemoDirector.beats", "equals": 3}])",
         "beat 3 at", 0},
        {R"([{"do": "waitUntil", "active": "Street"}])", nullptr, 0},
        {R"([{"do": "waitUntil", "field": "Director#DemoDirector.step", "equals": 0.50004}])",
         nullptr, 0},
        {R"([{"do": "waitUntil", "field": "Director#DemoDirector.step", "equals": 0.6,
              "tolerance": 0.2}])",
         nullptr, 0},
        {R"([{"do": "loadScene", "scene": "Annex", "additive": true},
             {"do": "waitUntil", "sceneLoaded": "Annex"}])",
         nullptr, 1},
        {R"([{"do": "setStore", "values": {"Coins": 4}},
             {"do": "waitUntil", "store": "Coins", "equals": 4}])",
         nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        restart();
        json r = runScript(game(), json{{"steps", json::parse(c.steps)}}, "inline");
        if (c.line) {
            // The expected frame is read from the log and not written into the table, so the test
            // holds whatever the timing of the demo's beats. The wait must end in the very frame
            // that logged the change, not one later.
            const int64_t at = frameOfLine(r, c.line);
            ASSERT_GT(at, 0);
            EXPECT_EQ(r["frameCount"], at);
        } else {
            EXPECT_EQ(r["frames"], c.frames);
        }
    }
}

TEST_F(scenarioScript, WaitUntilTimesOutInRealTimeNamingTheCondition) {
    struct Case {
        const char* step;
        const char* message;
    };
    // The message ends with what was found last: the field's value, the missing child or the
    // inactive state. A missing object does not end a wait early, since it may still appear; the
    // Street/Gate case runs its full time like the others.
    const Case cases[] = {
        {R"({"do": "waitUntil", "field": "Director#DemoDirector.beats", "equals": 1, "timeout": 0.5})",
         "step 0 (waitUntil): timed out after 0.5 s (30 frames) waiting until "
         "Director#DemoDirector.beats equals 1; it is 0"},
        {R"({"do": "waitUntil", "active": "Street/Gate", "timeout": 0.5})",
         "waiting until 'Street/Gate' is active; 'Street' has no child 'Gate'"},
        {R"({"do": "waitUntil", "active": "Panel", "timeout": 0.5})",
         "waiting until 'Panel' is active; it is inactive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        restart();
        game().start();
        // A paused game must not stall the wait: the timeout is real time.
        game().world().setTimeScale(0.0f);
        json report;
        EXPECT_THAT(errorOf(std::string(R"({"steps": [)") + c.step + "]}", &report),
                    HasSubstr(c.message));
        // 0.5 s at 60 frames a second is 30 frames, even with the game's own clock standing still.
        EXPECT_EQ(report["frames"], 30);
    }
}

TEST_F(scenarioScript, CallRunsBoundOperationsOnActiveAndInactiveObjects) {
    json r = run(R"({"steps": [
        {"do": "call", "target": "Director#DemoDirector.Beat"},
        {"do": "call", "target": "Director#DemoDirector.Beat"},
        {"do": "call", "target": "Panel#DemoDirector.Beat"},
        {"do": "call", "target": "Director#DemoDirector.Announce", "arg": 7}
    ]})");
    // No step here runs a frame, so the Director has not beaten by itself and the count is exactly
    // the two calls.
    EXPECT_EQ(director().beats, 2);
    // Panel is inactive, so the search has to include inactive objects. Calling an operation on it
    // works and must not switch it on, as the check two lines down shows.
    SceneObject* panel = game().world().find("Panel", true);
    EXPECT_EQ(panel->getComponent<DemoDirector>()->beats, 1);
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_TRUE(logHas(r["log"], "demo: announcement 7"));
}

TEST_F(scenarioScript, SetConvertsValuesAndResolvesReferences) {
    // One step for each kind of value: a float, an integer, an object given by its path, a prefab,
    // and a reference to an inactive object. The call at the end beats once on top of the 41 just
    // set, so 42 shows that the steps ran in order on the live component.
    run(R"({"steps": [
        {"do": "set", "target": "Director#DemoDirector.step", "value": 0.25},
        {"do": "set", "target": "Director#DemoDirector.beats", "value": 41},
        {"do": "set", "target": "Director#DemoDirector.lamp", "value": "Street/Post"},
        {"do": "set", "target": "Director#DemoDirector.prototype", "value": {"prefab": "Box"}},
        {"do": "set", "target": "Panel#DemoDirector.lamp", "value": "Panel"},
        {"do": "call", "target": "Director#DemoDirector.Beat"}
    ]})");
    World& w = game().world();
    EXPECT_FLOAT_EQ(director().step, 0.25f);
    EXPECT_EQ(director().beats, 42);
    EXPECT_EQ(director().lamp.get(), w.find("Street/Post"));
    ASSERT_NE(director().prototype.get(), nullptr);
    EXPECT_EQ(director().prototype->name(), "Box");
    SceneObject* panel = w.find("Panel", true);
    EXPECT_EQ(panel->getComponent<DemoDirector>()->lamp.get(), panel) << "inactive targets resolve";

    // A second script on the same game, so the lamp is still Street/Post when it begins; null must
    // clear the reference.
    run(R"({"steps": [{"do": "set", "target": "Director#DemoDirector.lamp", "value": null}]})");
    EXPECT_EQ(director().lamp.get(), nullptr);
}

TEST_F(scenarioScript, InspectReadsFieldsWholeComponentsAndActiveStates) {
    // The form of the target decides what is read: a path alone gives whether the object is
    // active, "Path#Type" gives all the component's fields, and "Path#Type.field" gives one value.
    // The lamp is inspected twice under different names because a name may be used once in a run.
    json r = run(R"({"steps": [
        {"do": "inspect", "values": {"beats": "Director#DemoDirector.beats", "panel": "Panel",
                                     "lamp": "Street/Lamp"}},
        {"do": "waitUntil", "inactive": "Street/Lamp"},
        {"do": "inspect", "values": {"director": "Director#DemoDirector", "lampLater": "Street/Lamp"}}
    ]})");
    const json& in = r["inspected"];
    EXPECT_EQ(in["beats"], 0);
    EXPECT_EQ(in["panel"], false);
    EXPECT_EQ(in["lamp"], true);
    EXPECT_EQ(in["lampLater"], false);
    // References are reported as paths and an empty one as null, the same forms the set step
    // takes.
    EXPECT_EQ(in["director"]["lamp"], "Street/Lamp");
    EXPECT_EQ(in["director"]["prototype"], nullptr);
    EXPECT_EQ(in["director"]["step"], 0.5);
    // By the frame in which the lamp goes off the Director has beaten once; the value stored as
    // "beats" was read earlier and stays 0.
    EXPECT_EQ(in["director"]["beats"], 1);
}

TEST_F(scenarioScript, SnapshotsKeepTheirOrderAndTakeEachLogLineOnce) {
    // The three snapshots ask for different things: the store alone, the log alone, and nothing by
    // name, which takes both.
    json r = run(R"({"steps": [
        {"do": "snapshot", "name": "before", "store": true},
        {"do": "setStore", "values": {"Coins": 1}},
        {"do": "waitUntil", "field": "Director#DemoDirector.beats", "equals": 1},
        {"do": "snapshot", "name": "first beat", "log": true},
        {"do": "call", "target": "Director#DemoDirector.Announce", "arg": 3},
        {"do": "snapshot"}
    ]})");
    const json& s = r["snapshots"];
    ASSERT_EQ(s.size(), 3u);

    EXPECT_EQ(s[0]["name"], "before");
    EXPECT_EQ(s[0]["step"], 0);
    EXPECT_EQ(s[0]["store"], json::object());
    EXPECT_FALSE(s[0].contains("log"));

    EXPECT_EQ(s[1]["name"], "first beat");
    // "step" is the position in the whole script counted from 0, not among the snapshots, so the
    // second snapshot is step 3. No later step runs a frame, so its frame is also the last one of
    // the run.
    EXPECT_EQ(s[1]["step"], 3);
    EXPECT_EQ(s[1]["frame"], r["frameCount"]);
    EXPECT_FALSE(s[1].contains("store"));
    EXPECT_TRUE(logHas(s[1]["log"], "demo: beat 1"));
    EXPECT_TRUE(logHas(s[1]["log"], "scene 'Yard' loaded"))
        << "the first log snapshot starts with the run";

    EXPECT_FALSE(s[2].contains("name"));
    // The store is copied when the snapshot is taken: empty in the first one, and holding Coins
    // here after the setStore in between.
    EXPECT_EQ(s[2]["store"], json({{"Coins", 1}}));
    EXPECT_TRUE(logHas(s[2]["log"], "demo: announcement 3"));
    EXPECT_FALSE(logHas(s[2]["log"], "demo: beat 1")) << "lines already taken come back";
}

TEST_F(scenarioScript, ExpectPassesWhenEveryConditionHolds) {
    // Each kind of condition once, against the untouched first scene. A reference compares with a
    // path, or with null when it is empty, and a store key that was never written reads as 0.
    json r = run(R"({"steps": [
        {"do": "expect", "active": "Street/Lamp"},
        {"do": "expect", "inactive": "Panel"},
        {"do": "expect", "field": "Director#DemoDirector.beats", "equals": 0},
        {"do": "expect", "field": "Director#DemoDirector.step", "equals": 0.5},
        {"do": "expect", "field": "Director#DemoDirector.lamp", "equals": "Street/Lamp"},
        {"do": "expect", "field": "Panel#DemoDirector.lamp", "equals": null},
        {"do": "expect", "sceneLoaded": "Yard"},
        {"do": "expect", "store": "NeverWritten", "equals": 0}
    ]})");
    EXPECT_EQ(r["completed"], true);
    // Unlike waitUntil, expect judges the present state and runs no frames.
    EXPECT_EQ(r["frames"], 0);
}

TEST_F(scenarioScript, ExpectComparesEachFieldKindWithinTheTolerance) {
    ScriptProbe& probe = addProbe();
    probe.position = {1, 2, 3};
    probe.colour = {1, 0, 0, 1};
    probe.rotation = -eulerToQuat({0, 90, 0});  // the same rotation with the other sign
    probe.weights = {0.5f, 1.5f};
    probe.label = "a";
    probe.on = true;
    probe.count = 3;

    struct Case {
        const char* field;
        const char* equals;
        bool holds;
    };
    // Pairs that differ by little or by enough. "#FF0000" matches alpha 1, and the other colour
    // fails on its alpha alone. Rotations are given as angles and must match whichever sign the
    // quaternion has. Lists must have the same length, so [0.5] does not match two weights, and
    // text is compared by case.
    const Case cases[] = {
        {"position", "[1, 2, 3.00001]", true},
        {"position", "[1, 2, 3.1]", false},
        {"colour", R"("#FF0000")", true},
        {"colour", "[1, 0, 0, 0.5]", false},
        {"rotation", "[0, 90, 0]", true},
        {"rotation", "[0, 91, 0]", false},
        {"weights", "[0.5, 1.50001]", true},
        {"weights", "[0.5]", false},
        {"label", R"("a")", true},
        {"label", R"("A")", false},
        {"on", "true", true},
        {"on", "false", false},
        {"count", "3", true},
        {"count", "4", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " equals " + c.equals);
        // The game is not restarted between cases, since the probe and the values given to it
        // above belong to this one.
        json step = {{"do", "expect"},
                     {"field", std::string("Probe#ScriptProbe.") + c.field},
                     {"equals", json::parse(c.equals)}};
        const json script = {{"steps", {step}}};
        if (c.holds) {
            EXPECT_NO_THROW(runScript(game(), script, "inline"));
        } else {
            EXPECT_THROW(runScript(game(), script, "inline"), ScriptError);
        }
    }
}

// Each bad script, with a fragment of the error it stops with.
struct BadScript {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits and underscores.
    const char* name;
    const char* script;
    const char* message;
    // Needed where the text between two known parts differs from machine to machine: a broken
    // scene's error has the step first, then the path of the content folder, then the scene file's
    // name and the fault.
    const char* also = nullptr;  // a second fragment, further on
};

// GoogleTest finds this by the type's namespace and prints a case by its name instead of its raw
// bytes.
void PrintTo(const BadScript& b, std::ostream* out) {
    *out << b.name;
}

// The base fixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class scenarioBadScript : public scenarioScript, public ::testing::WithParamInterface<BadScript> {};

TEST_P(scenarioBadScript, StopsNamingTheStepAndTheFault) {
    const BadScript& c = GetParam();
    // Starts the game and adds the probe for every case, including those that fail before any
    // step. Several messages name what is in the running scene, such as "the loaded scenes
    // (Yard)", and others need the probe's operations and fields.
    addProbe();
    json report;
    const std::string message = errorOf(c.script, &report);
    EXPECT_THAT(message, HasSubstr(c.message));
    if (c.also) {
        EXPECT_THAT(message, HasSubstr(c.also));
    }
    EXPECT_EQ(report["completed"], false);
    // The report and the exception must carry the same text, so whoever reads only the report
    // loses nothing.
    EXPECT_EQ(report["error"], message);
}

// Rows are grouped by what they break: the file as a whole, one kind of step, or the targets that
// several steps share. Types and fields are checked before objects are looked for: waiting on
// "Gone#ScriptProbe.speed" fails at once over the field, although no object "Gone" exists. An
// absent object by itself fails an expect immediately but lets a wait go on until its timeout.
const BadScript kBadScripts[] = {
    // the file as a whole
    {"NotAnObject", "[]", "a script is a JSON object"},
    {"UnknownTopLevelKey", R"({"stepz": []})", "unknown top-level key 'stepz'"},
    {"NoSteps", R"({"comment": "x"})", "\"steps\" must be a list of steps"},
    {"UnknownStartScene", R"({"scene": "Nowhere", "steps": []})",
     "starting the game: scene 'Nowhere' is not in the build list"},
    {"StepNotAnObject", R"({"steps": [{"do": "advance", "frames": 1}, 5]})",
     "step 1: a step is an object with \"do\": one of"},
    {"UnknownStep", R"({"steps": [{"do": "jump"}]})", "step 0 (jump): unknown step; the steps are"},
    {"UnknownKey", R"({"steps": [{"do": "advance", "frames": 1, "frame": 2}]})",
     "step 0 (advance): unknown key 'frame' (advance takes only frames, seconds)"},
    // setStore
    {"StoreValueTooBig", R"({"steps": [{"do": "setStore", "values": {"X": 3000000000}}]})",
     "step 0 (setStore): 'X' must be a 32-bit integer (-2147483648 to 2147483647), not 3000000000"},
    {"StoreValueText", R"({"steps": [{"do": "setStore", "values": {"X": "5"}}]})",
     "'X' must be a 32-bit integer"},
    {"StoreValuesNotAnObject", R"({"steps": [{"do": "setStore", "values": [1]}]})",
     "\"values\" must be an object of store keys and integers"},
    // loadScene
    {"UnknownScene", R"({"steps": [{"do": "loadScene", "scene": "Nowhere"}]})",
     "step 0 (loadScene): scene 'Nowhere' is not in the build list"},
    {"BadBuildIndex", R"({"steps": [{"do": "loadScene", "scene": 9}]})",
     "no scene has build index 9"},
    // The load fails in the frame that builds the scene.
    {"BrokenScene",
     R"({"steps": [{"do": "loadScene", "scene": "Broken"}, {"do": "advance", "frames": 1}]})",
     "step 1 (advance): ",
     "Broken.scene.json: object 'Wreck': component 0: unknown component type"},
    {"BrokenSceneNow", R"({"steps": [{"do": "loadScene", "scene": "Broken", "now": true}]})",
     "step 0 (loadScene): ", "Broken.scene.json: object 'Wreck'"},
    {"AdditiveNow",
     R"({"steps": [{"do": "loadScene", "scene": "Annex", "additive": true, "now": true}]})",
     "\"now\" works with replace loads only"},
    // advance
    {"AdvanceBoth", R"({"steps": [{"do": "advance", "frames": 1, "seconds": 1}]})",
     "step 0 (advance): takes either \"frames\" or \"seconds\""},
    {"AdvanceNegative", R"({"steps": [{"do": "advance", "frames": -1}]})",
     "\"frames\" must be a whole number from 0 to"},
    {"AdvanceFractionalFrames", R"({"steps": [{"do": "advance", "frames": 1.5}]})",
     "\"frames\" must be a whole number"},
    // waitUntil and expect conditions
    {"NoCondition", R"({"steps": [{"do": "waitUntil", "timeout": 1}]})",
     "step 0 (waitUntil): needs a condition"},
    {"TwoConditions",
     R"({"steps": [{"do": "waitUntil", "active": "Panel", "field": "Director#DemoDirector.beats", "equals": 1}]})",
     "takes one condition, not \"active\", \"field\""},
    {"FieldWithoutEquals",
     R"({"steps": [{"do": "expect", "field": "Director#DemoDirector.beats"}]})",
     "step 0 (expect): needs \"equals\""},
    {"EqualsWithActive", R"({"steps": [{"do": "expect", "active": "Panel", "equals": true}]})",
     "\"equals\" goes with \"field\" or \"store\""},
    {"EqualsOfTheWrongType",
     R"({"steps": [{"do": "expect", "field": "Director#DemoDirector.beats", "equals": "3"}]})",
     "\"equals\" for Director#DemoDirector.beats: expected an integer, got a string"},
    {"WaitUnknownScene", R"({"steps": [{"do": "waitUntil", "sceneLoaded": "Nowhere"}]})",
     "scene 'Nowhere' is not in the build list"},
    {"NegativeTimeout", R"({"steps": [{"do": "waitUntil", "active": "Panel", "timeout": -1}]})",
     "\"timeout\" must be seconds from 0 to 86400"},
    {"ExpectFieldDiffers",
     R"({"steps": [{"do": "advance", "frames": 1}, {"do": "expect", "field": "Director#DemoDirector.beats", "equals": 5}]})",
     "step 1 (expect): expected Director#DemoDirector.beats equals 5; it is 0"},
    {"ExpectInactiveObjectActive", R"({"steps": [{"do": "expect", "active": "Panel"}]})",
     "step 0 (expect): expected 'Panel' is active; it is inactive"},
    {"ExpectActiveObjectInactive", R"({"steps": [{"do": "expect", "inactive": "Street/Lamp"}]})",
     "expected 'Street/Lamp' is inactive; it is active"},
    {"ExpectMissingObject", R"({"steps": [{"do": "expect", "active": "Nowhere"}]})",
     "expected 'Nowhere' is active; no root object 'Nowhere' in the loaded scenes (Yard)"},
    {"ExpectStoreDiffers", R"({"steps": [{"do": "expect", "store": "Coins", "equals": 2}]})",
     "expected store key 'Coins' equals 2; it is not set (reads 0)"},
    {"ExpectSceneNotLoaded", R"({"steps": [{"do": "expect", "sceneLoaded": "Annex"}]})",
     "expected scene 'Annex' is loaded; it is not loaded (loaded: Yard)"},
    // targets, shared by call, set, inspect and conditions
    {"TargetWithoutType", R"({"steps": [{"do": "call", "target": "Director.Beat"}]})",
     "step 0 (call): target 'Director.Beat' must read \"Path#Type.operation\""},
    {"TargetWithoutMember",
     R"({"steps": [{"do": "set", "target": "Director#DemoDirector", "value": 1}]})",
     "must read \"Path#Type.field\""},
    {"NoSuchChild", R"({"steps": [{"do": "call", "target": "Street/Lam#LifecycleLogger.Beat"}]})",
     "'Street' has no child 'Lam'"},
    {"NoSuchComponent", R"({"steps": [{"do": "call", "target": "Street/Lamp#DemoDirector.Beat"}]})",
     "'Street/Lamp' has no DemoDirector component (it has: LifecycleLogger)"},
    {"UnregisteredType", R"({"steps": [{"do": "call", "target": "Director#Mover.Jump"}]})",
     "no component type 'Mover' is registered"},
    // call
    {"NoSuchOperation", R"({"steps": [{"do": "call", "target": "Probe#ScriptProbe.Jump"}]})",
     "step 0 (call): ScriptProbe has no operation 'Jump' (operations: Reset(), Add(int), Fail())"},
    {"OperationThrows", R"({"steps": [{"do": "call", "target": "Probe#ScriptProbe.Fail"}]})",
     "step 0 (call): Probe#ScriptProbe.Fail threw: probe failed"},
    {"MissingArgument", R"({"steps": [{"do": "call", "target": "Probe#ScriptProbe.Add"}]})",
     "step 0 (call): Probe#ScriptProbe.Add takes an int argument: add \"arg\""},
    {"ExtraArgument",
     R"({"steps": [{"do": "call", "target": "Probe#ScriptProbe.Reset", "arg": 1}]})",
     "Probe#ScriptProbe.Reset takes no argument: drop \"arg\""},
    {"ArgumentNotAnInt",
     R"({"steps": [{"do": "call", "target": "Director#DemoDirector.Announce", "arg": "7"}]})",
     "\"arg\" must be a 32-bit integer"},
    // set
    {"SetWrongType",
     R"({"steps": [{"do": "set", "target": "Director#DemoDirector.step", "value": "fast"}]})",
     "step 0 (set): Director#DemoDirector.step: expected a number, got a string"},
    {"SetNoValue", R"({"steps": [{"do": "set", "target": "Director#DemoDirector.step"}]})",
     "needs \"value\""},
    {"SetUnknownField",
     R"({"steps": [{"do": "set", "target": "Probe#ScriptProbe.speed", "value": 1}]})",
     "step 0 (set): ScriptProbe has no field 'speed' (fields: position, colour, rotation, weights, "
     "label, on, count)"},
    {"ConditionUnknownField",
     R"({"steps": [{"do": "waitUntil", "field": "Gone#ScriptProbe.speed", "equals": 1}]})",
     "step 0 (waitUntil): ScriptProbe has no field 'speed'"},
    {"SetDanglingReference",
     R"({"steps": [{"do": "set", "target": "Director#DemoDirector.lamp", "value": "Street/Gate"}]})",
     "no object at path 'Street/Gate'"},
    // inspect and snapshot
    {"InspectSameNameTwice",
     R"({"steps": [{"do": "inspect", "values": {"x": "Panel"}}, {"do": "inspect", "values": {"x": "Street"}}]})",
     "step 1 (inspect): 'x' was already inspected"},
    {"InspectTargetNotText", R"({"steps": [{"do": "inspect", "values": {"x": 3}}]})",
     "'x': a target is \"Path\", \"Path#Type\" or \"Path#Type.field\""},
    {"InspectMissingObject", R"({"steps": [{"do": "inspect", "values": {"x": "Street/Gate"}}]})",
     "step 0 (inspect): 'Street' has no child 'Gate'"},
    {"SnapshotOfNothing", R"({"steps": [{"do": "snapshot", "store": false, "log": false}]})",
     "step 0 (snapshot): has nothing to take"},
};

// Names the tests after the rows instead of their positions, so a row can be added anywhere
// without renaming the others, and one case can be picked by its name.
INSTANTIATE_TEST_SUITE_P(Table, scenarioBadScript, ::testing::ValuesIn(kBadScripts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(scenarioScript, AFailedScriptStillReportsWhatRan) {
    json r;
    // The fourth step names an operation that does not exist. The three before it must show in the
    // report, and the last one must not run: its 100 frames would make the frame count 103.
    const std::string message = errorOf(R"({"steps": [
        {"do": "setStore", "values": {"Coins": 9}},
        {"do": "advance", "frames": 3},
        {"do": "inspect", "values": {"beats": "Director#DemoDirector.beats"}},
        {"do": "call", "target": "Director#DemoDirector.Nope"},
        {"do": "advance", "frames": 100}
    ]})",
                                        &r);
    EXPECT_THAT(message, HasSubstr("step 3 (call)"));
    EXPECT_EQ(r["failedStep"], 3);
    // Counts finished steps only, so with numbering from 0 it equals the number of the step that
    // failed.
    EXPECT_EQ(r["stepsRun"], 3);
    EXPECT_EQ(r["frames"], 3);
    EXPECT_EQ(r["store"], json({{"Coins", 9}}));
    EXPECT_EQ(r["inspected"], json({{"beats", 0}}));
    EXPECT_TRUE(logHas(r["log"], "scene 'Yard' loaded"));
}

TEST_F(scenarioScript, UnreadableFilesAreScriptErrors) {
    writeFile(dir_ / "broken.json", "{\"steps\": [\n  {\"do\": \"advance\", \"frames\": 1},,\n]}");
    writeFile(dir_ / "empty.json", "");
    fs::create_directories(dir_ / "folder.json");
    const std::pair<fs::path, std::string> cases[] = {
        {dir_ / "missing.json", "cannot read the script: No such file or directory"},
        {dir_ / "folder.json", "cannot read the script: it is a folder"},
        {dir_ / "broken.json", "not valid JSON: line 2, column 34"},
        {dir_ / "empty.json", "not valid JSON: line 1, column 1"},
    };
    for (const auto& [file, message] : cases) {
        SCOPED_TRACE(file.string());
        try {
            // Given a path, the runner reads and parses the file itself, so problems with the file
            // arrive as ScriptErrors with a report, and the report's script is the path.
            runScript(game(), file);
            ADD_FAILURE() << "no error";
        } catch (const ScriptError& e) {
            EXPECT_THAT(e.what(), HasSubstr(message));
            EXPECT_EQ(e.report()["script"], file.string());
            EXPECT_EQ(e.report()["completed"], false);
        }
    }

    // The game that refused four files in a row must still play a good one.
    writeFile(dir_ / "good.json", R"({"steps": [{"do": "advance", "frames": 2}]})");
    EXPECT_EQ(runScript(game(), dir_ / "good.json")["frames"], 2);
}

TEST_F(scenarioScript, ReportsAStoreFileThatWasKeptAside) {
    // Written before the first use of game(), which is when the store is opened. The game has to
    // come up with an empty store and keep these bytes under another name, which the report gives.
    writeFile(storePath(), "this is not a saved game, just some bytes that are long enough");
    json r = run(R"({"steps": [{"do": "setStore", "values": {"Coins": 1}}]})");
    ASSERT_TRUE(r["storeKeptAside"].is_string());
    const fs::path aside = r["storeKeptAside"].get<std::string>();
    EXPECT_TRUE(fs::exists(aside));
    EXPECT_THAT(readFile(aside), HasSubstr("not a saved game"));
    // Only the new key is there, so nothing of the unreadable file found its way into the fresh
    // store.
    EXPECT_EQ(r["store"], json({{"Coins", 1}}));
}

TEST_F(scenarioScript, AddedStepKindsRunFromTheTable) {
    int seen = 0;
    // The entry lists the keys the step takes and the function that runs it. The function adds up
    // "times" across scripts, runs one frame for each step, and throws once the sum passes 5.
    ScriptSteps::global().add("testTap", {{"times"}, [&](ScriptRun& run, const json& step) {
                                              seen += script::count(step, "times", 10);
                                              run.runFrames(1);
                                              if (seen > 5)
                                                  throw std::runtime_error("tapped too often");
                                          }});
    json r = run(R"({"steps": [{"do": "testTap", "times": 2}, {"do": "testTap", "times": 3}]})");
    // 2 + 3 = 5 is not over the limit, so both steps pass, with one frame each.
    EXPECT_EQ(seen, 5);
    EXPECT_EQ(r["frames"], 2);
    // The unknown key must be refused before the function runs. Had it run, the sum would be 6 and
    // the error would be the one about tapping.
    EXPECT_THAT(errorOf(R"({"steps": [{"do": "testTap", "times": 1, "where": "x"}]})"),
                HasSubstr("step 0 (testTap): unknown key 'where' (testTap takes only times)"));
    // Now the sum does reach 6. An ordinary exception from a step's function must come out as a
    // ScriptError with the step's number and name in front.
    EXPECT_THAT(errorOf(R"({"steps": [{"do": "testTap", "times": 1}]})"),
                HasSubstr("step 0 (testTap): tapped too often"));
}

// ---- the real program ----

using scenarioProgram = scenarioScript;

struct ProgramRun {
    // -1 stands for a command that did not end with a normal exit.
    int exitCode;
    // The program prints its report as JSON to the first and its error message to the second.
    std::string out, err;
};

// Runs the program through the shell and waits for it. Each argument is put in single quotes, so
// spaces in paths are fine, but an argument must not contain a single quote itself. `dir` must
// exist, as both output files are written there, replacing those of an earlier call.
ProgramRun runProgram(const std::vector<std::string>& args, const fs::path& dir) {
    std::string cmd = std::string("'") + RR_ROADRULES_EXE + "'";
    for (const auto& a : args) cmd += " '" + a + "'";
    cmd += " >'" + (dir / "out.txt").string() + "' 2>'" + (dir / "err.txt").string() + "'";
    const int status = std::system(cmd.c_str());
    // std::system returns a wait status and not the exit code, so the code has to be taken out of
    // it. The files are read only now, when the program has finished writing them.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(dir / "out.txt"),
            readFile(dir / "err.txt")};
}

TEST_F(scenarioProgram, PlaysTheDemoTourAndPrintsTheReport) {
    // This run uses the content folder from RR_TEST_CONTENT_DIR and not the small one beside the
    // scripts. The fixture builds no game of its own here, so the program alone has the store
    // open.
    ProgramRun p = runProgram({"--script", (kData / "scripts" / "demo_tour.json").string(),
                               "--store", storePath().string(), "--content", RR_TEST_CONTENT_DIR},
                              dir_);
    ASSERT_EQ(p.exitCode, 0) << p.err;
    // The whole standard output is parsed, so anything else the program printed there would fail
    // the test.
    json r = json::parse(p.out);
    EXPECT_EQ(r["completed"], true);
    EXPECT_EQ(r["inspected"]["beatsInTheDark"], 1);
    EXPECT_EQ(r["store"]["TotalPoints"], 500);
    EXPECT_EQ(r["snapshots"].size(), 2u);
}

TEST_F(scenarioProgram, FailsOnABadScriptWithTheStepNamed) {
    // The wait names a child the Director does not have, so it can end only by its timeout.
    writeFile(dir_ / "bad.json", R"({"steps": [{"do": "advance", "frames": 2},
        {"do": "waitUntil", "active": "Director/Ghost", "timeout": 0.1}]})");
    ProgramRun p = runProgram({"--script", (dir_ / "bad.json").string(), "--store",
                               storePath().string(), "--content", (kData / "content").string()},
                              dir_);
    // A failed script gives exit code 1, the message on the error output, and still a full report
    // on standard output.
    EXPECT_EQ(p.exitCode, 1);
    EXPECT_THAT(p.err,
                HasSubstr("step 1 (waitUntil): timed out after 0.1 s (6 frames) waiting until "
                          "'Director/Ghost' is active; 'Director' has no child 'Ghost'"));
    json r = json::parse(p.out);
    EXPECT_EQ(r["completed"], false);
    EXPECT_EQ(r["failedStep"], 1);
    // Two frames from the advance and 0.1 × 60 = 6 from the wait: frames spent in the failing step
    // count as well.
    EXPECT_EQ(r["frames"], 8);
}

}  // namespace
}  // namespace rr
