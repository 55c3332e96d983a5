#pragma once

#include <glm/vec2.hpp>

#include <vector>

#include "engine/core/SceneObject.h"

namespace rr {

class Store;

// Where one control sits in an arrangement: its RectTransform's anchors,
// pivot and position (its size stays as authored).
struct ControlPlace {
    static constexpr const char* kRecordName = "ControlPlace";
    Ref<SceneObject> control;
    glm::vec2 anchorMin{0.5f, 0.5f};
    glm::vec2 anchorMax{0.5f, 0.5f};
    glm::vec2 pivot{0.5f, 0.5f};
    glm::vec2 anchoredPosition{0.0f, 0.0f};

    static void describe(TypeBuilder<ControlPlace>& t) {
        t.field("control", &ControlPlace::control)
            .field("anchorMin", &ControlPlace::anchorMin)
            .field("anchorMax", &ControlPlace::anchorMax)
            .field("pivot", &ControlPlace::pivot)
            .field("anchoredPosition", &ControlPlace::anchoredPosition);
    }
};

// One arrangement of the on-screen controls: whenever its object comes on it
// puts every listed control in its place, so the arrangement shown is the one
// whose object is on.
class ControlArrangement : public Component {
public:
    std::vector<ControlPlace> places;

    void onEnable() override { apply(); }
    void apply() const;

    static void describe(TypeBuilder<ControlArrangement>& t) {
        t.field("places", &ControlArrangement::places);
    }
};

// The saved choice of hand: the right-hand arrangement (pedals under the
// right thumb) unless the player chose the left.
bool storedRightHand(const Store& store);
void storeRightHand(Store& store, bool right);

// Switches the driving controls between their right-hand and left-hand
// arrangements. When it wakes it shows the arrangement the saved game chose.
class TFShiftHand : public Component {
public:
    Ref<SceneObject> rightHandObjects;
    Ref<SceneObject> leftHandObjects;

    void awake() override;
    // The right-hand arrangement when `active`, otherwise the left-hand one.
    void rightHand(bool active);

    static void describe(TypeBuilder<TFShiftHand>& t) {
        t.field("rightHandObjects", &TFShiftHand::rightHandObjects)
            .field("leftHandObjects", &TFShiftHand::leftHandObjects);
        // Bound controls pass an int: non-zero is the right hand.
        t.op("rightHand", &TFShiftHand::rightHandInt);
    }

private:
    void rightHandInt(int active) { rightHand(active != 0); }
};

}  // namespace rr
