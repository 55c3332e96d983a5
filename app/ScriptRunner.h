#pragma once

// Scenario scripts: a JSON list of steps (set store keys, load scenes, run
// frames, wait for a condition, call bound operations, set and read fields)
// played headless against a Game, answered by a JSON report of what happened.
// The format is described in docs/scripts.md.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/Game.h"
#include "engine/scene/SceneFile.h"

namespace rr {

// A bad script or a failed step. The message names the step's index (from 0)
// and kind: "step 3 (waitUntil): timed out ...". report() holds the report up
// to the failure so the caller can still print it.
class ScriptError : public std::runtime_error {
public:
    using runtime_error::runtime_error;
    ScriptError(const std::string& message, nlohmann::json report)
        : runtime_error(message), report_(std::move(report)) {}
    // Null when the error came without one.
    const nlohmann::json& report() const { return report_; }

private:
    nlohmann::json report_;
};

// Runs the script against a started or unstarted game (an unstarted one is
// started first) and returns the report. Throws ScriptError; a file that
// cannot be read or is not JSON is one too, with the line and column.
nlohmann::json runScript(Game& game, const std::filesystem::path& file);
nlohmann::json runScript(Game& game, const nlohmann::json& script, const std::string& fileName);

// ---- adding step kinds ----

class ScriptRun;

struct ScriptStep {
    // The keys the step takes besides "do" and "comment"; any other key is an
    // error before the step runs.
    std::vector<std::string> keys;
    // Does the step. Throwing any std::exception fails the script with the
    // message, prefixed by the step's index and kind.
    std::function<void(ScriptRun& run, const nlohmann::json& step)> run;
};

// The step kinds by name ("do": NAME). The built-in steps are there from the
// first use; other modules add theirs before scripts run.
class ScriptSteps {
public:
    static ScriptSteps& global();
    void add(std::string name, ScriptStep step);  // replaces a step of that name
    const ScriptStep* find(std::string_view name) const;
    std::vector<std::string> names() const;

private:
    ScriptSteps();
    std::map<std::string, ScriptStep, std::less<>> steps_;
};

// "Path#Type.member" split up; member is empty for "Path#Type".
struct ScriptTarget {
    std::string path;
    std::string type;
    std::string member;
    std::string text;  // as written
};

// One run of a script: what a step handler works with.
class ScriptRun {
public:
    ScriptRun(Game& game, std::string fileName);

    Game& game() { return game_; }
    World& world() { return game_.world(); }
    int stepIndex() const { return step_; }

    // Runs frames at the fixed headless step; they count in the report.
    // Throws when a field set by setWhenLoaded could not be set.
    void runFrames(int count);
    // Sets fields ({"Path#Type.field": value}) when scene `scene` has been
    // built and woke, before anything in it starts; once, for the next load.
    void setWhenLoaded(const std::string& scene, nlohmann::json values);
    void throwSetErrors();  // the first failed setWhenLoaded, as a step error
    int framesRun() const { return frames_; }
    // Frames covering `seconds` of unscaled time at the fixed step (rounded up).
    static int framesFor(double seconds);

    // What a step keeps for the rest of the run (the keys a script holds
    // down): told before each frame the run runs, dropped when the run ends.
    struct Keeper {
        virtual ~Keeper() = default;
        virtual void beforeFrame() {}
    };
    Keeper* keeper(const std::string& name) const;
    Keeper& keep(const std::string& name, std::unique_ptr<Keeper> keeper);

    // Adds a value under "inspected"; throws when the name is taken.
    void inspect(const std::string& name, nlohmann::json value);
    // The report being built; later modules fill "analytics" and keys of their own.
    nlohmann::json& report() { return report_; }
    // Log lines written since the previous call (or the start of the run).
    nlohmann::json takeLog();

    // Object paths in the loaded scenes (inactive objects too) and
    // {"prefab": name}, for converting step values with jsonToValue.
    RefResolver resolver();
    // Throws naming the first part of the path that is missing.
    SceneObject& findObject(const std::string& path);
    std::string describeMissingObject(const std::string& path) const;
    // "Path#Type.member"; `member` names what the member must be ("field",
    // "operation"), or is null when "Path#Type" alone will do.
    static ScriptTarget parseTarget(const std::string& text, const char* member);
    // The first component of the target's type on its object; throws naming
    // what is missing.
    Component& findComponent(const ScriptTarget& target);
    // Null (and why in `whyNot`) when the object or its component is not
    // there; throws for a type that is not registered at all.
    Component* tryFindComponent(const ScriptTarget& target, std::string& whyNot) const;

private:
    friend nlohmann::json runScript(Game&, const nlohmann::json&, const std::string&);
    friend nlohmann::json runScript(Game&, const std::filesystem::path&);
    nlohmann::json finish(const std::string& error);

    struct PendingSets {
        std::string scene;
        nlohmann::json values;
        bool live = true;
        std::string error;
    };
    // Shared with the world's scene-loaded handlers, which may outlive the run.
    std::vector<std::shared_ptr<PendingSets>> pendingSets_;

    Game& game_;
    std::map<std::string, std::unique_ptr<Keeper>> keepers_;
    nlohmann::json report_;
    int step_ = -1;
    int frames_ = 0;
    uint64_t logStart_ = 0;
    uint64_t logTaken_ = 0;
};

// ---- reading step arguments (throw std::runtime_error naming the key) ----
namespace script {
const nlohmann::json& required(const nlohmann::json& step, const char* key);
std::string text(const nlohmann::json& step, const char* key);
int32_t int32(const nlohmann::json& value, const std::string& what);
int count(const nlohmann::json& step, const char* key, int max);
double seconds(const nlohmann::json& step, const char* key);
bool flag(const nlohmann::json& step, const char* key, bool fallback);
}  // namespace script

}  // namespace rr
