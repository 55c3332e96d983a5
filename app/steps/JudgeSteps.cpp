/*
 * Passes a script's on or off choice to the world's judge view.
 */
#include "app/steps/JudgeSteps.h"

#include <stdexcept>
#include <string>

#include "app/ScriptRunner.h"
#include "engine/core/JsonRead.h"
#include "game/world/JudgeView.h"

namespace rr {

namespace {

using nlohmann::json;

void judgeView(ScriptRun& run, const json& step) {
    const json& on = script::required(step, "on");
    // Checked before JudgeView::of is called, so a wrong value fails without touching the world's
    // view.
    if (!on.is_boolean())
        throw std::runtime_error("\"on\" must be true or false, not " + jsonExcerpt(on));
    JudgeView::of(run.world()).setOn(on.get<bool>());
}

}  // namespace

void registerJudgeSteps(ScriptSteps& steps) {
    steps.add("judgeView", ScriptStep{{"on"}, judgeView});
}

}  // namespace rr
