#pragma once

#include <vector>

#include "engine/core/SceneObject.h"

namespace rr {

// A closed road's warning signs: while the player's car is within kRange of
// the block they light pair by pair (left[i] with right[i], kPairSeconds
// apart); beyond it they all go dark at once. Checked on every fifth frame.
class RoadBlock : public Component {
public:
    static constexpr float kRange = 70.0f;
    static constexpr float kPairSeconds = 0.75f;

    std::vector<Ref<SceneObject>> left;   // in lighting order
    std::vector<Ref<SceneObject>> right;  // entry i lights with left[i]

    void start() override;
    void update() override;

    void setActiveFalseSigns();
    void setActiveTrueSigns();
    Sequence setLines();

    float distance() const { return dist_; }

    static void describe(TypeBuilder<RoadBlock>& t) {
        t.field("left", &RoadBlock::left).field("right", &RoadBlock::right);
        t.op("setActiveFalseSigns", &RoadBlock::setActiveFalseSigns)
            .op("setActiveTrueSigns", &RoadBlock::setActiveTrueSigns);
    }

private:
    Ref<SceneObject> target_;  // the player's car
    float dist_ = 0.0f;
    std::vector<SequenceId> lines_;  // the setLines started by the range checks
};

}  // namespace rr
