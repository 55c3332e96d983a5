#pragma once

// The settings' "Ghost car" switch: Toggle turns the ghost (GhostCar.h) on
// or off in the saved game, where it is remembered; the switch shows its
// state by its picture, a tick or a cross and the words "On" and "Off", so
// colour is never the only cue.

#include "engine/core/Component.h"

namespace rr {

class Image;
class Text;

class GhostSetting : public Component {
public:
    Ref<Image> picture;  // the switch: "menu/toggle_on" or "menu/toggle_off"
    Ref<Image> mark;     // "ui/tick" or "ui/cross"
    Ref<Text> label;     // "On" or "Off", when the picture does not say it

    void onEnable() override { show(); }
    void Toggle();
    bool on() const;

    static void describe(TypeBuilder<GhostSetting>& t);

private:
    void show();
};

}  // namespace rr
