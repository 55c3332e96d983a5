/*
 * Reads and flips the saved ghost switch and paints it on the widgets that are bound. on() asks
 * the store afresh and no copy is kept, so Toggle writes first and then calls show().
 */
#include "game/replay/GhostSetting.h"

#include "engine/core/TypeRegistry.h"
#include "engine/core/World.h"
#include "engine/platform/Store.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/replay/GhostCar.h"

namespace rr {

bool GhostSetting::on() const {
    const Store* s = world().service<Store>();
    return s && s->getInt(kGhostCarKey) == 1;
}

void GhostSetting::Toggle() {
    // A stored 1 becomes 0 and any other value becomes 1. Without a store nothing is written and
    // show() paints the off state.
    if (Store* s = world().service<Store>()) s->setInt(kGhostCarKey, on() ? 0 : 1);
    show();
}

void GhostSetting::show() {
    const bool yes = on();
    if (Image* p = picture.get()) p->setSprite(std::string(yes ? "menu/toggle_on" : "menu/toggle_off"));
    if (Image* m = mark.get()) m->setSprite(std::string(yes ? "ui/tick" : "ui/cross"));
    if (Text* l = label.get()) l->text = yes ? "On" : "Off";
}

void GhostSetting::describe(TypeBuilder<GhostSetting>& t) {
    t.field("picture", &GhostSetting::picture)
        .field("mark", &GhostSetting::mark)
        .field("label", &GhostSetting::label)
        .op("Toggle", &GhostSetting::Toggle);
}

}  // namespace rr
