#pragma once

#include <string>
#include <vector>

#include "engine/core/SceneObject.h"

namespace rr {

class GameplayManager;
class Image;
class Text;

// The driving screen's card of what the level is about: when driving first
// begins (the controls come up) it shows `card` for `seconds` with "Level N"
// and a line for each of the first two rules the level's sign posts name (the
// level script's objects, "Sign_<kind>"), the first rule's sign beside them.
// It shares its place with what `waitFor` lists (the rule result, the
// warnings): while one of those is on the card steps aside, and its time runs
// on only while it shows, so the player gets all of it after them.
class ObjectiveCard : public Component {
public:
    Ref<SceneObject> card;
    Ref<Text> title;
    Ref<Text> line;
    Ref<Image> sign;
    float seconds = 6.0f;
    std::vector<Ref<SceneObject>> waitFor;

    void update() override;
    // The line for a sign post's kind ("stop", "speed30"), empty for one it
    // does not know; `rule` gets the rule's number (-1 for none).
    static std::string lineFor(const std::string& kind, int& rule);
    // What the card says for the level's objects.
    std::string describeLevel(int& firstRule) const;

    static void describe(TypeBuilder<ObjectiveCard>& t);

private:
    Ref<GameplayManager> gm_;
    bool shown_ = false;
    float left_ = 0.0f;
};

// The speed-limit badge beside the gauge: `badge` is on while the player's car
// is in a speed zone, `value` showing the limit in km/h.
class SpeedLimitBadge : public Component {
public:
    Ref<SceneObject> badge;
    Ref<Text> value;

    void update() override;
    static void describe(TypeBuilder<SpeedLimitBadge>& t);

private:
    Ref<GameplayManager> gm_;
};

}  // namespace rr
