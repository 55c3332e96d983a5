/*
 * Turns rule results into rows of UI objects under this component's own object, and lets a row's
 * button open the replay at its result. onEnable() picks the source: a RunPlayer if there is one,
 * else the RunRecorder, else an empty list. show() then rebuilds the rows from nothing.
 * fromRecorder_ says whether the rows stand for a run with a kept file, and Watch() does nothing
 * but log without it.
 */
#include "game/replay/RunRulesList.h"

#include <fmt/format.h>

#include "engine/core/SceneObject.h"
#include "engine/core/TypeRegistry.h"
#include "engine/core/World.h"
#include "engine/core/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/UiCall.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/replay/GhostSetting.h"
#include "game/replay/MomentViewer.h"
#include "game/replay/RunKeeper.h"
#include "game/replay/RunPlayer.h"
#include "game/replay/RunRecorder.h"

namespace rr {

namespace {

// clear() finds the rows by this name, so another child with the same name would be destroyed with
// them.
constexpr const char* kRowName = "RuleRow";

// The text fills its parent and ignores the pointer, so a click reaches the row behind it. The
// reference is returned so that show() can change the alignment or the inset.
Text& label(World& w, SceneObject& parent, const std::string& s, int32_t size, Color colour) {
    SceneObject& o = w.createObject("Text", &parent);
    auto& rect = o.addComponent<RectTransform>();
    rect.stretch({0, 0}, {1, 1});
    rect.anchoredPosition = {0.0f, 0.0f};
    auto& text = o.addComponent<Text>();
    text.text = s;
    text.fontSize = size;
    text.color = colour;
    text.alignment = TextAlignment::MiddleLeft;
    text.raycastTarget = false;
    return text;
}

}  // namespace

void RunRulesList::onEnable() {
    const World& w = world();
    if (const RunPlayer* player = RunPlayer::of(w)) {
        show(player->outcome().rules);
    } else if (const RunRecorder* recorder = RunRecorder::of(w)) {
        show(recorder->currentRules());
        // This has to follow show(), whose call to clear() resets the flag. An empty path means
        // that the run was not kept.
        fromRecorder_ = recorder->lastRun() != nullptr && !recorder->lastFile().empty();
    } else {
        show({});
    }
}

void RunRulesList::Watch(int row) {
    const RunRecorder* recorder = RunRecorder::of(world());
    MomentViewer* viewer = world().service<MomentViewer>();
    if (!fromRecorder_ || !recorder || !viewer) {
        logInfo("rule results: no replay to show result {} in", row + 1);
        return;
    }
    // The file may still be on its way to the disk.
    if (RunKeeper* keeper = recorder->keeper()) keeper->flush();
    // Rows count from 0 here, while the viewer is given a number counted from 1.
    viewer->showMoment(recorder->lastFile(), row + 1);
}

void RunRulesList::clear() {
    fromRecorder_ = false;
    for (const auto& child : object().children())
        if (child->name() == kRowName) world().destroy(child.get());
    rows_ = 0;
}

void RunRulesList::show(const std::vector<RunRule>& rules) {
    clear();
    World& w = world();
    // The lower bound of 1 also stops a negative maxRows from turning into a huge size_t.
    const size_t shown = std::min(rules.size(), static_cast<size_t>(std::max(maxRows, 1)));
    // With maxRows at 8, ten results give 8 result rows and one reading "... and 2 more", eight
    // give just 8, and none gives a single message row.
    const size_t rows = shown + (rules.size() > shown ? 1 : 0) + (rules.empty() ? 1 : 0);
    for (size_t i = 0; i < rows; ++i) {
        SceneObject& row = w.createObject(kRowName, &object());
        auto& rect = row.addComponent<RectTransform>();
        rect.anchorMin = {0.0f, 1.0f};
        rect.anchorMax = {1.0f, 1.0f};
        rect.pivot = {0.5f, 1.0f};
        // Rows hang from the parent's top edge: at a rowHeight of 56, row 2 starts at -112 and is
        // 50 high, which leaves a gap of 6.
        rect.anchoredPosition = {0.0f, -static_cast<float>(i) * rowHeight};
        rect.sizeDelta = {0.0f, rowHeight - 6.0f};
        auto& backing = row.addComponent<Image>();
        backing.raycastTarget = false;
        ++rows_;
        // Message rows end here, before rules[i] is read and before a button is added.
        if (i >= shown) {
            backing.color = {0.0f, 0.0f, 0.0f, 0.35f};
            const std::string s = rules.empty()
                                      ? std::string("No rule was judged in this run")
                                      : fmt::format("... and {} more", rules.size() - shown);
            Text& t = label(w, row, s, fontSize, Color::white());
            t.alignment = TextAlignment::MiddleCenter;
            continue;
        }
        const RunRule& r = rules[i];
        // Choosing a row plays its moment again, where a viewer is there.
        backing.raycastTarget = true;
        auto& button = row.addComponent<Button>();
        // The method is bound by name, so this string must match the op declared in describe().
        button.onClick.push_back(UiCall::bind(*this, "Watch", static_cast<int32_t>(i)));
        backing.color = r.followed ? Color{0.10f, 0.35f, 0.16f, 0.80f}
                                   : Color{0.45f, 0.10f, 0.10f, 0.80f};
        const float icon = rowHeight - 14.0f;
        // The mark and the words carry the result; the colour only repeats it.
        SceneObject& mark = w.createObject("Mark", &row);
        auto& markRect = mark.addComponent<RectTransform>();
        // At a rowHeight of 56 the icon is 42 wide and centred at 29, so it covers 8 to 50 and
        // textLeft becomes 58. A sign then covers 66 to 108 and moves textLeft to 116.
        markRect.place({0.0f, 0.5f}, {8.0f + icon / 2.0f, 0.0f}, {icon, icon});
        auto& markImage = mark.addComponent<Image>();
        markImage.setSprite(std::string(r.followed ? "ui/tick" : "ui/cross"));
        markImage.raycastTarget = false;
        float textLeft = 16.0f + icon;
        if (!r.sign.empty()) {
            SceneObject& sign = w.createObject("Sign", &row);
            auto& signRect = sign.addComponent<RectTransform>();
            signRect.place({0.0f, 0.5f}, {textLeft + 8.0f + icon / 2.0f, 0.0f}, {icon, icon});
            auto& signImage = sign.addComponent<Image>();
            signImage.setSprite(r.sign);
            signImage.raycastTarget = false;
            textLeft += 16.0f + icon;
        }
        Text& t = label(w, row,
                        fmt::format("{:.0f} s  {}", r.seconds, r.text),
                        fontSize, Color::white());
        auto* textRect = t.object().getComponent<RectTransform>();
        // The label is stretched over the row, so it is narrowed by textLeft + 8 and shifted right
        // by half of that. With a centred pivot its left edge lands at textLeft + 8 and its right
        // edge stays on the row's.
        textRect->anchoredPosition = {textLeft / 2.0f + 4.0f, 0.0f};
        textRect->sizeDelta = {-textLeft - 8.0f, 0.0f};
    }
}

void RunRulesList::describe(TypeBuilder<RunRulesList>& t) {
    t.field("rowHeight", &RunRulesList::rowHeight)
        .field("fontSize", &RunRulesList::fontSize)
        .field("maxRows", &RunRulesList::maxRows)
        .op("Watch", &RunRulesList::Watch);
}

void registerReplayTypes(TypeRegistry& registry) {
    registry.add<RunRulesList>("RunRulesList");
    registry.add<GhostSetting>("GhostSetting");
}

}  // namespace rr
