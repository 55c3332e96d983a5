#pragma once

// The demo UI scene's components: a picture that changes on a button, two
// panels switched by buttons, and a toggle kept in the saved game.

#include <string>
#include <vector>

#include "engine/core/AssetKinds.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace rr {

// Swap() shows the next sprite of the list on the picture.
class DemoPictureSwapper : public Component {
public:
    Ref<Image> picture;
    std::vector<SpriteHandle> sprites;
    int32_t index = 0;  // of the sprite shown

    void Swap();

    static void describe(TypeBuilder<DemoPictureSwapper>& t) {
        t.field("picture", &DemoPictureSwapper::picture)
            .field("sprites", &DemoPictureSwapper::sprites)
            .field("index", &DemoPictureSwapper::index);
        t.op("Swap", &DemoPictureSwapper::Swap);
    }
};

// Show(n) switches panel n (from 0) on and the others off.
class DemoPanels : public Component {
public:
    std::vector<Ref<SceneObject>> panels;
    int32_t current = 0;

    void Show(int n);

    static void describe(TypeBuilder<DemoPanels>& t) {
        t.field("panels", &DemoPanels::panels).field("current", &DemoPanels::current);
        t.op("Show", &DemoPanels::Show);
    }
};

// A switch kept under a store key (0 or 1): Toggle() flips it, writes the
// key and shows the state with a tick and a label.
class DemoToggle : public Component {
public:
    std::string key = "DemoToggle";
    Ref<SceneObject> tick;
    Ref<Text> label;
    bool on = false;

    void awake() override;
    void Toggle();

    static void describe(TypeBuilder<DemoToggle>& t) {
        t.field("key", &DemoToggle::key)
            .field("tick", &DemoToggle::tick)
            .field("label", &DemoToggle::label)
            .field("on", &DemoToggle::on);
        t.op("Toggle", &DemoToggle::Toggle);
    }

private:
    void show();
};

}  // namespace rr
