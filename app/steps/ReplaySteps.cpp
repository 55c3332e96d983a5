/*
 * Plays a recorded level run again and fails the script unless the replay ends as the step
 * expects. The record comes from this game's recorder or from a file, and replayRun plays it with
 * a copy of this game's options. The result goes into the report before it is judged, so a failing
 * step still leaves its details there.
 */
#include "app/steps/ReplaySteps.h"

#include <stdexcept>
#include <string>

#include "app/ReplayRun.h"
#include "app/ScriptRunner.h"
#include "engine/core/JsonRead.h"
#include "engine/scene/ContentLibrary.h"
#include "game/replay/RunPlayer.h"
#include "game/replay/RunRecorder.h"

namespace rr {

namespace {

using nlohmann::json;

// "result" describes how the replay ended and "recorded" how the original run did, so the two can
// be read side by side.
json report(const ReplayResult& r) {
    json rules = json::array();
    for (const RunRule& rule : r.outcome.rules)
        rules.push_back({{"text", rule.text}, {"followed", rule.followed}});
    const glm::vec3& p = r.outcome.carPosition;
    return {{"same", r.same()},
            {"outOfStep", r.outOfStep},
            {"differences", r.differences},
            {"result", describeOutcome(r.outcome)},
            {"recorded", describeOutcome(r.run.outcome)},
            {"completed", r.outcome.completed},
            {"score", r.outcome.score},
            {"finishSeconds", r.outcome.finishSeconds},
            {"rules", rules},
            {"missing", r.missing},
            {"car", {p.x, p.y, p.z}}};
}

void replay(ScriptRun& run, const json& step) {
    const bool last = script::flag(step, "last", false);
    const bool hasFile = step.contains("file");
    // The two are equal when both sources are given or neither is; exactly one must be.
    if (last == hasFile)
        throw std::runtime_error("give either \"file\" (a kept run) or \"last\": true");
    RunRecord record;
    if (last) {
        const RunRecorder* recorder = run.game().recorder();
        const RunRecord* kept = recorder ? recorder->lastRun() : nullptr;
        if (!kept) throw std::runtime_error("no level run has ended in this game yet");
        record = *kept;
    } else {
        record = readRunFile(script::text(step, "file"));  // RunFileError says what is wrong
    }
    const std::string expect = step.contains("expect") ? script::text(step, "expect") : "same";
    if (expect != "same" && expect != "outOfStep")
        throw std::runtime_error("\"expect\" must be \"same\" or \"outOfStep\", not \"" + expect +
                                 "\"");
    GameOptions base = run.game().options();
    // Points the replay at the content root this game has in use, whatever the copied options
    // held.
    base.content = run.game().content().root();
    const ReplayResult r = replayRun(base, {}, record);
    run.inspect("replay", report(r));
    // Falling out of step is reported ahead of differences in the outcome when there is a reason
    // for it.
    if (expect == "same" && !r.same())
        throw std::runtime_error("the replay ends otherwise than the run: " +
                                 (r.outOfStep.empty() ? r.differences : r.outOfStep));
    // A replay that stays in step but ends differently does not satisfy "outOfStep".
    if (expect == "outOfStep" && r.outOfStep.empty())
        throw std::runtime_error("the replay stayed in step: " + describeOutcome(r.outcome));
}

}  // namespace

void registerReplaySteps(ScriptSteps& steps) {
    steps.add("replay", ScriptStep{{"file", "last", "expect"}, replay});
}

}  // namespace rr
