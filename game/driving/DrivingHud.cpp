/*
 * Fills two parts of the driving screen by polling the GameplayManager each frame. The objective
 * card waits for the controls to appear, builds its text once from the level's sign posts, then
 * counts its time down. The speed badge keeps no state of its own beyond the cached manager and
 * follows the player's speed zone directly.
 */
#include "game/driving/DrivingHud.h"

#include <cmath>
#include <utility>

#include "engine/core/World.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/driving/GameplayManager.h"
#include "game/driving/LevelScript.h"
#include "game/driving/PlayerScript.h"

namespace rr {

namespace {

// Searches the world only while the cache is empty, so a manager that appears late is still picked
// up on a later frame.
GameplayManager* findGm(const Component& self, Ref<GameplayManager>& cache) {
    if (!cache) cache = Ref<GameplayManager>(self.world().findObjectOfType<GameplayManager>());
    return cache.get();
}

}  // namespace

std::string ObjectiveCard::lineFor(const std::string& kind, int& rule) {
    // The numbers index GameplayManager::TrafficRules and are not consecutive (2 is not used), so
    // they must follow that list's order, not the order of this table.
    static const std::pair<const char*, std::pair<int, const char*>> lines[] = {
        {"stop", {0, "Stop at the stop line, then go on"}},
        {"yield", {1, "Give way at the triangle sign"}},
        {"no_entry", {3, "Keep out past the no-entry sign"}},
        {"left_turn", {4, "Indicate, then turn left at the sign"}},
        {"right_turn", {5, "Indicate, then turn right at the sign"}},
        {"one_way_left", {6, "Follow the one-way street to the left"}},
        {"one_way_right", {7, "Follow the one-way street to the right"}},
        {"traffic_signal", {8, "Stop at red lights, go on green"}},
        {"diversion", {9, "Follow the diversion"}},
        {"no_parking", {10, "No stopping where parking is banned"}},
        {"roundabout", {11, "Go round the roundabout"}},
        {"uturn", {12, "Turn round at the U-turn sign"}},
        {"no_uturn", {13, "No U-turn here: keep going"}},
        {"no_horn", {14, "Keep off the horn in the quiet zone"}},
        {"no_overtaking", {15, "Stay behind: no overtaking"}},
        {"speed30", {16, "Keep under 30 km/h in the zone"}},
        {"bicycle_lane", {17, "Keep out of the bicycle lane"}},
        {"bus_lane", {18, "Keep out of the bus lane"}},
    };
    for (const auto& [name, what] : lines)
        if (kind == name) {
            rule = what.first;
            return what.second;
        }
    rule = -1;
    return "";
}

std::string ObjectiveCard::describeLevel(int& firstRule) const {
    firstRule = -1;
    // Uses the cached manager without searching, so before update() has found one the general text
    // is returned.
    const GameplayManager* gm = gm_.get();
    const LevelScript* ls = gm ? gm->ls.get() : nullptr;
    std::string text;
    int lines = 0;
    if (ls)
        for (const Ref<SceneObject>& holder : ls->levelObjects) {
            if (!holder) continue;
            for (const auto& post : holder->children()) {
                const std::string& n = post->name();
                // rfind with position 0 tests for the prefix only. "Sign_speed30" passes and
                // substr(5) leaves "speed30".
                if (n.rfind("Sign_", 0) != 0 || lines >= 2) continue;
                int rule = -1;
                const std::string l = lineFor(n.substr(5), rule);
                // Unknown kinds and repeated lines don't use up one of the two places: posts stop,
                // stop, yield give the stop and yield lines, with firstRule 0.
                if (l.empty() || text.find(l) != std::string::npos) continue;
                text += (text.empty() ? "" : "\n") + l;
                if (firstRule < 0) firstRule = rule;
                ++lines;
            }
        }
    return text.empty() ? "Drive to the finish, keeping to the rules" : text;
}

void ObjectiveCard::update() {
    GameplayManager* gm = findGm(*this, gm_);
    if (!gm) return;
    // Runs before the check of the controls, so a card already started still times out if they are
    // hidden again.
    if (left_ > 0.0f) {
        bool aside = false;
        for (const Ref<SceneObject>& other : waitFor)
            if (other && other->activeInHierarchy()) aside = true;
        // Time stands still while the card is aside: with 6 seconds to show and a warning up for
        // 2, it ends about 8 seconds after it began.
        if (!aside) left_ -= time().deltaTime;
        if (left_ <= 0.0f || gm->missionCompleted) left_ = 0.0f;
        if (SceneObject* c = card.get()) c->setActive(left_ > 0.0f && !aside);
    }
    const SceneObject* controls = gm->controllerPanel.get();
    // shown_ is not cleared again, so hiding and showing the controls doesn't bring the card back.
    if (shown_ || !controls || !controls->activeInHierarchy()) return;
    shown_ = true;
    int rule = -1;
    if (Text* t = title.get()) t->text = "Level " + std::to_string(gm->currentLevel);
    if (Text* t = line.get()) t->text = describeLevel(rule);
    if (Image* i = sign.get()) {
        // The test for a negative rule must come first: -1 cast to size_t would be a huge index.
        // Without a known sign the image is hidden.
        const bool known = rule >= 0 && static_cast<size_t>(rule) < gm->TrafficRules.size();
        if (known) i->setSprite(gm->TrafficRules[static_cast<size_t>(rule)].Sign);
        i->object().setActive(known);
    }
    if (SceneObject* c = card.get()) c->setActive(true);
    left_ = seconds;
}

void ObjectiveCard::describe(TypeBuilder<ObjectiveCard>& t) {
    t.field("card", &ObjectiveCard::card)
        .field("waitFor", &ObjectiveCard::waitFor)
        .field("title", &ObjectiveCard::title)
        .field("line", &ObjectiveCard::line)
        .field("sign", &ObjectiveCard::sign)
        .field("seconds", &ObjectiveCard::seconds);
}

void SpeedLimitBadge::update() {
    GameplayManager* gm = findGm(*this, gm_);
    const PlayerScript* p = gm ? gm->player.get() : nullptr;
    const bool on = p && p->speedZone && p->speedLimitFloat > 0.0f;
    if (on)
        if (Text* v = value.get()) v->text = std::to_string(std::lround(p->speedLimitFloat));
    // Sets the badge only on a change, not every frame.
    if (SceneObject* b = badge.get(); b && b->activeSelf() != on) b->setActive(on);
}

void SpeedLimitBadge::describe(TypeBuilder<SpeedLimitBadge>& t) {
    t.field("badge", &SpeedLimitBadge::badge).field("value", &SpeedLimitBadge::value);
}

}  // namespace rr
